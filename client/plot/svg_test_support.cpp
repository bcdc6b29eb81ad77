#include "client/plot/svg_test_support.h"

#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>

namespace quorlex::client {
namespace {

// The translation of a group's transform="matrix(1,0,0,1,dx,dy)".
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
        svg.width = a.value("width").toString().remove("mm").toDouble();
        svg.height = a.value("height").toString().remove("mm").toDouble();
        const QStringList box = a.value("viewBox").toString().split(' ');
        if (box.size() == 4) svg.width = box[2].toDouble(), svg.height = box[3].toDouble();
      } else if (name == u"g") {
        groups.push_back({a.value("stroke").toString().toStdString(),
                          a.value("fill").toString().toStdString(),
                          a.value("stroke-width") == u"2",
                          Offset(a.value("transform").toString()),
                          {}});
      } else if (name == u"polyline" && !groups.empty() && groups.back().wide) {
        Group& g = groups.back();
        const std::vector<QPointF> segment = Points(a.value("points").toString(), g.offset);
        std::vector<QPointF>& line = g.line.points;
        for (const QPointF& p : segment) {
          if (line.empty() || line.back() != p) line.push_back(p);
        }
      } else if (name == u"circle" && !groups.empty()) {
        const QPointF centre(a.value("cx").toDouble(), a.value("cy").toDouble());
        svg.markers.push_back({groups.back().fill, groups.back().offset + centre});
      } else if (name == u"text") {
        svg.texts.push_back(xml.readElementText().trimmed().toStdString());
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

std::vector<SvgContents::Line> LinesOf(const SvgContents& svg, const std::string& colour, int chart, int chartHeight) {
  std::vector<SvgContents::Line> lines;
  for (const SvgContents::Line& l : svg.lines) {
    if (l.colour == colour && static_cast<int>(l.points.front().y()) / chartHeight == chart) lines.push_back(l);
  }
  return lines;
}

std::string DrawnAs(const std::vector<QPointF>& data, const std::vector<QPointF>& drawn, double tolerance) {
  if (data.size() != drawn.size()) {
    return std::to_string(drawn.size()) + " points drawn for " + std::to_string(data.size());
  }
  if (data.size() < 2) return {};
  // One scale per axis, from the points furthest apart on it.
  auto byX = [](QPointF a, QPointF b) { return a.x() < b.x(); };
  auto byY = [](QPointF a, QPointF b) { return a.y() < b.y(); };
  const std::size_t left = std::min_element(data.begin(), data.end(), byX) - data.begin();
  const std::size_t right = std::max_element(data.begin(), data.end(), byX) - data.begin();
  const std::size_t lo = std::min_element(data.begin(), data.end(), byY) - data.begin();
  const std::size_t hi = std::max_element(data.begin(), data.end(), byY) - data.begin();
  const double sx = (drawn[right].x() - drawn[left].x()) / (data[right].x() - data[left].x());
  const double sy = data[hi].y() > data[lo].y() ? (drawn[lo].y() - drawn[hi].y()) / (data[hi].y() - data[lo].y()) : 1;
  if (!(sx > 0) || !(sy > 0)) return "drawn mirrored";
  for (std::size_t i = 0; i < data.size(); ++i) {
    const double x = drawn[left].x() + (data[i].x() - data[left].x()) * sx;
    const double y = drawn[lo].y() - (data[i].y() - data[lo].y()) * sy;
    if (std::abs(x - drawn[i].x()) > tolerance || std::abs(y - drawn[i].y()) > tolerance) {
      return "point " + std::to_string(i) + " drawn at " + std::to_string(drawn[i].x()) + "," +
             std::to_string(drawn[i].y()) + " instead of " + std::to_string(x) + "," + std::to_string(y);
    }
  }
  return {};
}

}  // namespace quorlex::client
