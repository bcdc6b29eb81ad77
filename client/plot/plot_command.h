#pragma once

#include <QCoreApplication>
#include <memory>
#include <ostream>
#include <string>

namespace quorlex::client {

// The application object plot draws with: a QApplication on the off-screen platform
// (unless QT_QPA_PLATFORM names another), since a plot never shows a window and a display
// that cannot be reached must not stop it.
std::unique_ptr<QCoreApplication> NewPlotApplication(int& argc, char** argv);

// Where plot writes when not told: RUN.csv -> RUN.png beside it.
std::string DefaultPlotPath(const std::string& recordingPath);

// Reads the recording and, when there is one beside it, its results file, and writes
// their charts to outPath (DefaultPlotPath when empty), saying so on out. Throws
// ClientError, with nothing written, when either file is not what a run leaves.
void Plot(const std::string& recordingPath, const std::string& outPath, std::ostream& out);

}  // namespace quorlex::client
