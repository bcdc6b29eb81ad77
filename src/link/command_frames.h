#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "link/variable_catalogue.h"
#include "platform/runtime_error.h"

namespace quorlex {

// Device command codes: the ASCII value of the command character.
namespace DyneCmd {
inline constexpr std::int32_t RegulatorOff = '0';
inline constexpr std::int32_t SpeedRegulatorOn = '1';
inline constexpr std::int32_t TorqueRegulatorOn = '2';
inline constexpr std::int32_t DriveRegulatorOn = '3';
inline constexpr std::int32_t ASMRegulatorOn = '4';
inline constexpr std::int32_t RaiseLifts = '5';
inline constexpr std::int32_t LowerLifts = '6';
inline constexpr std::int32_t ResetDistance = '9';
inline constexpr std::int32_t AugmentedBreakingOn = 'A';
inline constexpr std::int32_t AugmentedBreakingOff = 'B';
inline constexpr std::int32_t GetTestValues = 'C';
inline constexpr std::int32_t GetStatus = 'D';
inline constexpr std::int32_t GetVariable = 'E';
inline constexpr std::int32_t WriteVariable = 'F';
inline constexpr std::int32_t RestraintSystemStop = 'G';
inline constexpr std::int32_t StopWatch1On = 'H';
inline constexpr std::int32_t StopWatch1Off = 'I';
inline constexpr std::int32_t MotorOn = 'J';
inline constexpr std::int32_t MotorOff = 'K';
inline constexpr std::int32_t CalibrateZeroPoint = 'L';
inline constexpr std::int32_t CalibrateAmplification = 'M';
inline constexpr std::int32_t StopZeroAmpCalibration = 'N';
inline constexpr std::int32_t IGBTTestOn = 'O';
inline constexpr std::int32_t IGBTTestOff = 'P';
inline constexpr std::int32_t VariableLoadRegulatorOn = 'Q';
inline constexpr std::int32_t StopWatch2On = 'R';
inline constexpr std::int32_t StopWatch2Off = 'S';
inline constexpr std::int32_t AutoOffsetAdjustOn = 'T';
inline constexpr std::int32_t AutoOffsetAdjustOff = 'U';
inline constexpr std::int32_t AutoOffsetAdjustNormal = 'V';
inline constexpr std::int32_t TwelveVoltOn = 'X';
inline constexpr std::int32_t TwelveVoltOff = 'Y';
inline constexpr std::int32_t BeltCompensationOn = 'a';
inline constexpr std::int32_t BeltCompensationOff = 'b';
// CurrentCommand while no transaction is in flight.
inline constexpr std::int32_t Idle = ' ';
}  // namespace DyneCmd

// Control bytes of the frames.
inline constexpr std::uint8_t STX = 0x02;
inline constexpr std::uint8_t ENQ = 0x05;
inline constexpr std::uint8_t ACK = 0x06;
inline constexpr std::uint8_t CR = 0x0D;
inline constexpr std::uint8_t NAK = 0x15;
inline constexpr std::uint8_t ETB = 0x17;
inline constexpr std::uint8_t FrameEnd = '$';
// Every frame the server sends opens with these two bytes.
inline constexpr std::uint8_t FrameLead1 = 0xB4;
inline constexpr std::uint8_t FrameLead2 = 0x11;

// The characters the transaction layer accepts as commands ("7" and "8" included,
// although they have no name; no "W", no "Z").
inline constexpr const char* CommandAlphabet = "0123456789ABCDEFGHIJKLMNOPQRSTUVXYab";
bool InCommandAlphabet(std::int32_t Code);

std::string CmdName(std::int32_t Code);
// "DyneCmd[D-Get Status]" for a command; variable commands add the variable of slot 0:
// "DyneCmd[E-Get Variable (001-ROLLDIAMETER)]".
std::string DyneCmdText(std::int32_t Command, std::uint8_t VarNum);

// XOR of Count bytes from index Start, as two upper-case hex digits.
void XorChecksum(std::span<const std::uint8_t> Bytes, int Start, int Count, std::string& Result);

// What a frame depends on besides the command and the slots.
struct FrameOptions {
  // Variable numbers as "001" rather than "  1".
  bool ZeroFillVarNum = true;
  // For the torque variables' conversion to device units.
  float TorqueHPConstant = 0.0f;
};

// Appends the frame of Command to TxBuffer from TxCount on, advancing TxCount. A write
// takes slot 0 of variables, converts the valid slots to device units and leaves slot 0
// holding the value as sent. Returns the run-time failures met, in order (a conversion
// that stopped, a frame that does not fit), for the caller to log; the bytes appended
// before a failure stay.
std::vector<RuntimeFailure> BuildCommandFrame(std::int32_t Command, VariableState& variables,
                                              const FrameOptions& options, std::span<std::uint8_t> TxBuffer,
                                              std::int16_t& TxCount);

}  // namespace quorlex
