#pragma once

// Where the floor service (dbus_floor_service.cpp) answers: its bus name, the path
// below which it answers, and its one method, Value() -> d.
namespace quorlex::bench {

inline constexpr const char* kFloorName = "Quorlex.CallFloor";
inline constexpr const char* kFloorPath = "/Floor";
inline constexpr const char* kFloorInterface = "Quorlex.CallFloor";
inline constexpr const char* kFloorMember = "Value";

}  // namespace quorlex::bench
