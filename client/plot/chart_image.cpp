#include "client/plot/chart_image.h"

#include <QApplication>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QImage>
#include <QPainter>
#include <QSaveFile>
#include <QSvgGenerator>

#include "client/maha_instance.h"

namespace quorlex::client {
namespace {

void Paint(QPainter& painter, std::vector<std::unique_ptr<QGraphicsScene>>& scenes) {
  painter.setRenderHint(QPainter::Antialiasing);
  painter.fillRect(QRect(0, 0, kChartWidth, kChartHeight * static_cast<int>(scenes.size())), Qt::white);
  for (std::size_t i = 0; i < scenes.size(); ++i) {
    const QRectF target(0, kChartHeight * static_cast<double>(i), kChartWidth, kChartHeight);
    scenes[i]->render(&painter, target, QRectF(0, 0, kChartWidth, kChartHeight));
  }
}

}  // namespace

void WriteChartImage(std::vector<std::unique_ptr<QChart>> charts, const std::string& path) {
  const std::optional<ImageFormat> format = FormatOf(path);
  if (!format) throw ClientError(path + ": a plot is written as .png or .svg");
  // Each chart in a scene of its own, drawn without a window.
  std::vector<std::unique_ptr<QGraphicsScene>> scenes;
  for (std::unique_ptr<QChart>& chart : charts) {
    auto scene = std::make_unique<QGraphicsScene>(0, 0, kChartWidth, kChartHeight);
    chart->setGeometry(0, 0, kChartWidth, kChartHeight);
    scene->addItem(chart.release());
    scenes.push_back(std::move(scene));
  }
  // The charts lay themselves out in posted events.
  QApplication::processEvents();
  const QSize size(kChartWidth, kChartHeight * static_cast<int>(scenes.size()));

  QSaveFile file(QString::fromStdString(path));
  if (!file.open(QIODevice::WriteOnly))
    throw ClientError("cannot write " + path + ": " + file.errorString().toStdString());
  bool painted = false;
  if (*format == ImageFormat::Svg) {
    QSvgGenerator svg;
    svg.setOutputDevice(&file);
    svg.setSize(size);
    svg.setViewBox(QRect(QPoint(0, 0), size));
    svg.setTitle(QFileInfo(QString::fromStdString(path)).fileName());
    QPainter painter;
    painted = painter.begin(&svg);
    if (painted) Paint(painter, scenes);
  } else {
    QImage image(size, QImage::Format_ARGB32);
    QPainter painter;
    if (painter.begin(&image)) {
      Paint(painter, scenes);
      painter.end();
      painted = image.save(&file, "PNG");
    }
  }
  if (!painted || !file.commit()) throw ClientError("cannot write " + path + ": " + file.errorString().toStdString());
}

}  // namespace quorlex::client
