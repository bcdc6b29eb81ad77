#pragma once

#include <QChart>
#include <memory>
#include <string>
#include <vector>

#include "client/plot/image_format.h"

namespace quorlex::client {

// Each chart's size in the image.
inline constexpr int kChartWidth = 1000;
inline constexpr int kChartHeight = 500;

// Draws the charts one below the other into one image at path, in the format its name
// gives. The file appears whole or not at all; throws ClientError when it cannot be
// written. Needs a QApplication.
void WriteChartImage(std::vector<std::unique_ptr<QChart>> charts, const std::string& path);

}  // namespace quorlex::client
