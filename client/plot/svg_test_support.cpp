#include "client/plot/svg_test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

namespace quorlex::client {
namespace {

// The translation of a group's transform="matrix(a,b,c,d,dx,dy)".
QPointF Offset(const QString& transform) {
  static const QRegularExpression matrix(R"(matrix\(([^)]*)\))");
  const QRegularExpressionMatch m = matrix.match(transform);
  if (!m.hasMatch()) return {};
  const QStringList v = m.captured(1).split(',');
  return v.size() == 6 ? QPointF(v[4].toDouble(), v[5].toDouble()) : QPointF();
}

std::vector<QPointF> Points(const QString& text, QPointF offset) {
  std::vector<QPointF> points;
  for (const QString& pair : text.split(' ', Qt::SkipEmptyParts)) {
    const QStringList xy = pair.split(',');
    if (xy.size() == 2) points.emplace_back(QPointF(xy[0].toDouble(), xy[1].toDouble()) + offset);
  }
  return points;
}

bool IsTick(const std::vector<QPointF>& p) {
  if (p.size() != 2) return false;
  const QPointF d = p[1] - p[0];
  return (std::abs(std::abs(d.x()) - 4) < 0.01 && std::abs(d.y()) < 0.01) ||
         (std::abs(std::abs(d.y()) - 4) < 0.01 && std::abs(d.x()) < 0.01);
}

std::optional<double> Number(const std::string& text) {
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') return std::nullopt;
  return v;
}

}  // namespace

SvgContents ReadSvg(const std::string& path) {
  SvgContents svg;
  QFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::ReadOnly)) return svg;
  QXmlStreamReader xml(&file);
  struct Group {
    std::string stroke;
    std::string fill;
    bool wide = false;
    QPointF offset;
    SvgContents::Line line;
  };
  std::vector<Group> groups;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QXmlStreamAttributes a = xml.attributes();
      const QStringView name = xml.name();
      if (name == u"svg") {
        const QStringList box = a.value("viewBox").toString().split(' ');
        if (box.size() == 4) svg.width = box[2].toDouble(), svg.height = box[3].toDouble();
      } else if (name == u"g") {
        groups.push_back({a.value("stroke").toString().toStdString(),
                          a.value("fill").toString().toStdString(),
                          a.value("stroke-width") == u"2",
                          Offset(a.value("transform").toString()),
                          {}});
      } else if (name == u"polyline" && !groups.empty()) {
        Group& g = groups.back();
        const std::vector<QPointF> segment = Points(a.value("points").toString(), g.offset);
        if (g.wide) {
          std::vector<QPointF>& line = g.line.points;
          for (const QPointF& p : segment) {
            if (line.empty() || line.back() != p) line.push_back(p);
          }
        } else if (IsTick(segment)) {
          svg.ticks.push_back({segment[0], segment[1]});
        }
      } else if (name == u"circle" && !groups.empty()) {
        const QPointF centre(a.value("cx").toDouble(), a.value("cy").toDouble());
        svg.markers.push_back({groups.back().fill, groups.back().offset + centre});
      } else if (name == u"text") {
        const QPointF at = groups.empty() ? QPointF() : groups.back().offset;
        svg.texts.push_back({xml.readElementText().trimmed().toStdString(), at});
      }
    } else if (xml.isEndElement() && xml.name() == u"g" && !groups.empty()) {
      Group g = std::move(groups.back());
      groups.pop_back();
      if (!g.line.points.empty()) {
        g.line.colour = g.stroke;
        svg.lines.push_back(std::move(g.line));
      }
    }
  }
  return svg;
}

bool HasText(const SvgContents& svg, const std::string& text) {
  return std::any_of(svg.texts.begin(), svg.texts.end(), [&](const SvgContents::Text& t) { return t.text == text; });
}

std::vector<SvgContents::Line> LinesOf(const SvgContents& svg, const std::string& colour, int chart, int chartHeight) {
  std::vector<SvgContents::Line> lines;
  for (const SvgContents::Line& l : svg.lines) {
    if (l.colour == colour && static_cast<int>(l.points.front().y()) / chartHeight == chart) lines.push_back(l);
  }
  return lines;
}

double SvgAxis::Pixel(double value) const {
  const double perUnit = (pixels.back() - pixels.front()) / (values.back() - values.front());
  return pixels.front() + (value - values.front()) * perUnit;
}

std::optional<SvgAxis> AxisOf(const SvgContents& svg, int chart, int chartHeight, AxisSide side) {
  auto inChart = [&](QPointF p) { return static_cast<int>(p.y()) / chartHeight == chart; };
  // The plot area's edges, from where the ticks start.
  std::vector<SvgContents::Tick> bottom, sides;
  for (const SvgContents::Tick& t : svg.ticks) {
    if (!inChart(t.from)) continue;
    (t.from.x() == t.to.x() ? bottom : sides).push_back(t);
  }
  if (bottom.empty() || sides.empty()) return std::nullopt;
  const double plotBottom = bottom.front().from.y();
  double leftEdge = sides.front().to.x(), rightEdge = sides.front().from.x();
  for (const SvgContents::Tick& t : sides) {
    leftEdge = std::min(leftEdge, std::max(t.from.x(), t.to.x()));
    rightEdge = std::max(rightEdge, std::min(t.from.x(), t.to.x()));
  }
  std::vector<double> tickPixels;
  std::vector<std::pair<double, double>> labels;  // (position along the axis, value)
  if (side == AxisSide::Bottom) {
    for (const SvgContents::Tick& t : bottom) tickPixels.push_back(t.from.x());
  } else {
    for (const SvgContents::Tick& t : sides) {
      const double inner = side == AxisSide::Left ? std::max(t.from.x(), t.to.x()) : std::min(t.from.x(), t.to.x());
      if (inner == (side == AxisSide::Left ? leftEdge : rightEdge)) tickPixels.push_back(t.from.y());
    }
  }
  for (const SvgContents::Text& t : svg.texts) {
    const std::optional<double> v = Number(t.text);
    if (!v || !inChart(t.at)) continue;
    const bool below = t.at.y() >= plotBottom;
    if (side == AxisSide::Bottom && below) labels.emplace_back(t.at.x(), *v);
    if (side == AxisSide::Left && !below && t.at.x() < leftEdge) labels.emplace_back(t.at.y(), *v);
    if (side == AxisSide::Right && !below && t.at.x() >= rightEdge) labels.emplace_back(t.at.y(), *v);
  }
  if (tickPixels.size() < 2 || tickPixels.size() != labels.size()) return std::nullopt;
  std::sort(tickPixels.begin(), tickPixels.end());
  std::sort(labels.begin(), labels.end());
  SvgAxis axis;
  axis.pixels = tickPixels;
  for (const auto& [at, value] : labels) axis.values.push_back(value);
  if (axis.values.front() == axis.values.back()) return std::nullopt;
  for (std::size_t i = 0; i < axis.values.size(); ++i) {
    if (std::abs(axis.Pixel(axis.values[i]) - axis.pixels[i]) > 0.5) return std::nullopt;
  }
  return axis;
}

std::string DrawnOn(const std::vector<QPointF>& data, const std::vector<QPointF>& drawn, const SvgAxis& x,
                    const SvgAxis& y, double tolerance) {
  if (data.size() != drawn.size()) {
    return std::to_string(drawn.size()) + " points drawn for " + std::to_string(data.size());
  }
  for (std::size_t i = 0; i < data.size(); ++i) {
    const QPointF want(x.Pixel(data[i].x()), y.Pixel(data[i].y()));
    if (std::abs(want.x() - drawn[i].x()) > tolerance || std::abs(want.y() - drawn[i].y()) > tolerance) {
      return "point " + std::to_string(i) + " (" + std::to_string(data[i].x()) + ", " + std::to_string(data[i].y()) +
             ") drawn at " + std::to_string(drawn[i].x()) + "," + std::to_string(drawn[i].y()) + " instead of " +
             std::to_string(want.x()) + "," + std::to_string(want.y());
    }
  }
  return {};
}

}  // namespace quorlex::client
