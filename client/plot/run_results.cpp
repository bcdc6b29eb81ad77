#include "client/plot/run_results.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>

#include "client/maha_instance.h"

namespace quorlex::client {
namespace {

class Reader {
 public:
  explicit Reader(const std::string& name) : name_(name) {}

  [[noreturn]] void Fail(const std::string& why) const {
    throw ClientError(name_ + " is not a test's results: " + why);
  }

  double Number(const QJsonObject& o, const char* field, const std::string& where) const {
    const QJsonValue v = o.value(field);
    if (!v.isDouble() || !std::isfinite(v.toDouble())) Fail(where + "\"" + field + "\" is not a number");
    return v.toDouble();
  }
  QJsonArray Array(const QJsonObject& o, const char* field, const std::string& where) const {
    const QJsonValue v = o.value(field);
    if (!v.isArray()) Fail(where + "\"" + field + "\" is not a list");
    return v.toArray();
  }
  std::vector<LossPoint> Points(const QJsonObject& losses, const char* field) const {
    std::vector<LossPoint> points;
    const QJsonArray list = Array(losses, field, "\"losses\": ");
    for (qsizetype i = 0; i < list.size(); ++i) {
      const std::string where = "\"losses\" \"" + std::string(field) + "\" " + std::to_string(i + 1) + ": ";
      if (!list[i].isObject()) Fail(where + "not an object");
      const QJsonObject p = list[i].toObject();
      points.push_back({Number(p, "speedMph", where), Number(p, "lossHp", where)});
    }
    return points;
  }

 private:
  std::string name_;
};

}  // namespace

RunResults ParseRunResults(const std::string& json, const std::string& name) {
  const Reader r(name);
  QJsonParseError error;
  const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json), &error);
  if (error.error != QJsonParseError::NoError) r.Fail(error.errorString().toStdString());
  if (!doc.isObject()) r.Fail("it is not a JSON object");
  const QJsonObject o = doc.object();
  if (!o.value("test").isString()) r.Fail("\"test\" is not a text");
  RunResults results;
  results.test = o.value("test").toString().toStdString();
  results.result = o.value("result").toString().toStdString();
  if (o.contains("target")) {
    if (!o.value("target").isObject()) r.Fail("\"target\" is not an object");
    const QJsonObject t = o.value("target").toObject();
    results.target = HeldTarget{r.Number(t, "value", "\"target\": "), t.value("unit").toString().toStdString()};
  }
  if (o.contains("losses")) {
    if (!o.value("losses").isObject()) r.Fail("\"losses\" is not an object");
    const QJsonObject l = o.value("losses").toObject();
    LossResults losses;
    losses.hp15 = r.Number(l, "hp15", "\"losses\": ");
    losses.hp25 = r.Number(l, "hp25", "\"losses\": ");
    losses.curve = r.Points(l, "curve");
    losses.windows = r.Points(l, "windows");
    results.losses = losses;
  }
  if (o.contains("windows")) {
    const QJsonArray list = r.Array(o, "windows", "");
    for (qsizetype i = 0; i < list.size(); ++i) {
      const std::string where = "\"windows\" " + std::to_string(i + 1) + ": ";
      if (!list[i].isObject()) r.Fail(where + "not an object");
      const QJsonObject w = list[i].toObject();
      CoastWindow c;
      c.name = w.value("name").toString().toStdString();
      if (c.name != "high" && c.name != "low") r.Fail(where + "\"name\" is neither \"high\" nor \"low\"");
      c.topMph = r.Number(w, "topMph", where);
      c.bottomMph = r.Number(w, "bottomMph", where);
      c.hp = r.Number(w, "hp", where);
      c.calculatedSeconds = r.Number(w, "calculatedSeconds", where);
      c.actualSeconds = r.Number(w, "actualSeconds", where);
      c.deltaSeconds = r.Number(w, "deltaSeconds", where);
      c.percent = r.Number(w, "percent", where);
      if (!(c.topMph > c.bottomMph && c.bottomMph >= 0)) r.Fail(where + "the top speed is not above the bottom speed");
      results.coastWindows.push_back(c);
    }
  }
  return results;
}

std::optional<RunResults> ReadRunResults(const std::string& path) {
  QFile file(QString::fromStdString(path));
  if (!file.exists()) return std::nullopt;
  if (!file.open(QIODevice::ReadOnly)) throw ClientError("cannot read " + path);
  return ParseRunResults(file.readAll().toStdString(), path);
}

}  // namespace quorlex::client
