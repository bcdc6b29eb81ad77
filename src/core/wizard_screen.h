#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace quorlex {

// The two operator windows a calibration opens.
enum class WizardForm { frmLCCal, frmWSCal };

// Colours as "#RRGGBB"; the empty text is the system's button-face colour, the
// background a label has when nothing else is set.
inline constexpr const char* kWizardRed = "#FF0000";
inline constexpr const char* kWizardGreen = "#00FF00";
inline constexpr const char* kWizardBlue = "#0000FF";
inline constexpr const char* kWizardNavy = "#000080";
inline constexpr const char* kWizardButtonFace = "";

inline constexpr const char* kWizardHelpText = "Refer to your Operator's Manual";

// What an open wizard window shows. The procedures write it through the screen
// operations; the Qt window and the D-Bus wizard object render it and hand the
// buttons back, so both always show one state.
struct WizardScreen {
  bool Open = false;
  WizardForm Form = WizardForm::frmLCCal;
  std::string Caption;
  std::array<std::string, 6> Stages;  // lblST1 .. lblST6
  std::array<std::string, 6> Lamps;   // lblSL1 .. lblSL6 background
  std::array<std::string, 9> Lines;   // lblInstLine1 .. lblInstLine9
  // Live value displays: lblLoadVal, or lblLeftWSVal and lblRightWSVal.
  std::vector<std::string> Values;
  std::vector<std::string> ValueColours;
  std::string NominalValue;  // lblNVVal
  bool ContinueVisible = true;
  bool AbortVisible = true;

  bool operator==(const WizardScreen&) const = default;
};

// The design-time state of a freshly loaded window.
WizardScreen WizardDesign(WizardForm form);

// The wizard model held by the calibration state. Every change notifies the
// listeners once; a screen operation that sets several controls notifies once at its
// end (ChangeBatch).
class CalibrationWizard {
 public:
  using Listener = std::function<void(const WizardScreen&)>;

  const WizardScreen& Screen() const { return screen_; }

  // Loading shows the design captions and colours (a window already loaded keeps
  // what it shows); unloading leaves the model closed and empty.
  void Load(WizardForm form);
  void Unload();

  void SetLine(int line, const std::string& caption);  // 1 .. 9
  void SetLamp(int lamp, const std::string& colour);   // 1 .. 6
  void SetValue(int display, const std::string& caption);  // 0-based
  void SetValueColour(int display, const std::string& colour);
  void SetNominalValue(const std::string& caption);
  void SetContinueVisible(bool visible);
  void SetAbortVisible(bool visible);

  // Tells the listeners of a change beside the screen that they show with it (the
  // calibration's completion status); inside a batch, once at its end.
  void Refresh();

  int AddListener(Listener listener);
  void RemoveListener(int id);

  // Defers notifications until the outermost batch ends; one notification then if the
  // screen differs from what it was when the batch began.
  class ChangeBatch {
   public:
    explicit ChangeBatch(CalibrationWizard& wizard);
    ~ChangeBatch();
    ChangeBatch(const ChangeBatch&) = delete;
    ChangeBatch& operator=(const ChangeBatch&) = delete;

   private:
    CalibrationWizard& wizard_;
  };

 private:
  template <typename T>
  void Assign(T& field, const T& value);
  void Changed();
  void Notify();

  WizardScreen screen_;
  std::vector<std::pair<int, Listener>> listeners_;
  int nextListenerId_ = 1;
  int batchDepth_ = 0;
  WizardScreen batchStart_;
  bool refreshed_ = false;
};

}  // namespace quorlex
