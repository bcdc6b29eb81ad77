#pragma once

#include <algorithm>
#include <cctype>
#include <optional>
#include <string>

namespace quorlex::client {

// The image formats a plot is written in, by the file name's extension.
enum class ImageFormat { Png, Svg };

// Png or Svg for a name ending in .png or .svg (any case); nullopt for anything else.
inline std::optional<ImageFormat> FormatOf(std::string path) {
  std::transform(path.begin(), path.end(), path.begin(), [](unsigned char c) { return std::tolower(c); });
  auto endsWith = [&path](const std::string& end) {
    return path.size() > end.size() && path.compare(path.size() - end.size(), end.size(), end) == 0;
  };
  if (endsWith(".png")) return ImageFormat::Png;
  if (endsWith(".svg")) return ImageFormat::Svg;
  return std::nullopt;
}

}  // namespace quorlex::client
