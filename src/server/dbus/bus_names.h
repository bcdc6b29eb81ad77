#pragma once

namespace quorlex::dbus {

// Where the server and its objects are found on the bus.
inline constexpr const char* kServiceName = "Quorlex.clsMahaInterface";
inline constexpr const char* kFactoryPath = "/Quorlex";
inline constexpr const char* kFactoryInterface = "Quorlex.ClassFactory";
inline constexpr const char* kInstancePathPrefix = "/Quorlex/clsMahaInterface";
inline constexpr const char* kMahaInterface = "Quorlex._clsMahaInterface";
inline constexpr const char* kInstanceInterface = "Quorlex.Instance";

// The bus's standard interfaces and the errors both objects answer with.
inline constexpr const char* kIntrospectable = "org.freedesktop.DBus.Introspectable";
inline constexpr const char* kProperties = "org.freedesktop.DBus.Properties";
inline constexpr const char* kUnknownMethod = "org.freedesktop.DBus.Error.UnknownMethod";
inline constexpr const char* kUnknownObject = "org.freedesktop.DBus.Error.UnknownObject";
inline constexpr const char* kUnknownInterface = "org.freedesktop.DBus.Error.UnknownInterface";
inline constexpr const char* kUnknownProperty = "org.freedesktop.DBus.Error.UnknownProperty";
inline constexpr const char* kInvalidArgs = "org.freedesktop.DBus.Error.InvalidArgs";
inline constexpr const char* kAccessDenied = "org.freedesktop.DBus.Error.AccessDenied";
inline constexpr const char* kReadOnly = "org.freedesktop.DBus.Error.PropertyReadOnly";

}  // namespace quorlex::dbus
