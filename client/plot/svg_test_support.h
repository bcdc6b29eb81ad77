#pragma once

#include <QPointF>
#include <string>
#include <vector>

namespace quorlex::client {

// What a plot's SVG draws, as a reader of the file finds it.
struct SvgContents {
  struct Line {
    std::string colour;
    std::vector<QPointF> points;  // the joined segments, in the image's coordinates
  };
  struct Marker {
    std::string colour;
    QPointF centre;
  };
  double width = 0;
  double height = 0;
  std::vector<Line> lines;  // the series' lines (2 px wide), in drawing order
  std::vector<Marker> markers;
  std::vector<std::string> texts;
};

SvgContents ReadSvg(const std::string& path);

// The lines of one colour within the chart at index chart (charts are stacked, each
// chartHeight high).
std::vector<SvgContents::Line> LinesOf(const SvgContents& svg, const std::string& colour, int chart, int chartHeight);

// Empty when drawn is data mapped onto the image by one scale per axis (y upwards)
// within tolerance pixels; otherwise what differs.
std::string DrawnAs(const std::vector<QPointF>& data, const std::vector<QPointF>& drawn, double tolerance);

}  // namespace quorlex::client
