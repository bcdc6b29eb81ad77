#pragma once

#include <QPointF>
#include <optional>
#include <string>
#include <vector>

namespace quorlex::client {

// What a plot's SVG draws, as a reader of the file finds it, in the image's coordinates.
struct SvgContents {
  struct Line {
    std::string colour;
    std::vector<QPointF> points;  // the joined segments
  };
  struct Marker {
    std::string colour;
    QPointF centre;
  };
  struct Text {
    std::string text;
    QPointF at;
  };
  // A 4-pixel tick mark on an axis.
  struct Tick {
    QPointF from;
    QPointF to;
  };
  double width = 0;
  double height = 0;
  std::vector<Line> lines;  // the series' lines (2 px wide), in drawing order
  std::vector<Marker> markers;
  std::vector<Text> texts;
  std::vector<Tick> ticks;
};

SvgContents ReadSvg(const std::string& path);

bool HasText(const SvgContents& svg, const std::string& text);

// The lines of one colour within the chart at index chart (charts are stacked, each
// chartHeight high).
std::vector<SvgContents::Line> LinesOf(const SvgContents& svg, const std::string& colour, int chart, int chartHeight);

// An axis as drawn: its tick marks paired with the numbers labelling them.
struct SvgAxis {
  std::vector<double> values;  // the labels, in the order of their ticks on the image
  std::vector<double> pixels;  // the ticks' x (bottom axis) or y (side axes)
  double Pixel(double value) const;
};
enum class AxisSide { Bottom, Left, Right };

// The chart's axis on that side; nullopt when its ticks and labels do not pair up, or
// do not lie on one straight scale.
std::optional<SvgAxis> AxisOf(const SvgContents& svg, int chart, int chartHeight, AxisSide side);

// Empty when every drawn point is the data point at the same place, put on the image by
// the axes, within tolerance pixels; otherwise what differs.
std::string DrawnOn(const std::vector<QPointF>& data, const std::vector<QPointF>& drawn, const SvgAxis& x,
                    const SvgAxis& y, double tolerance);

}  // namespace quorlex::client
