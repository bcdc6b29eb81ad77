// The plot tests draw charts, which needs a QApplication for the whole run.

#include <gtest/gtest.h>

#include "client/plot/plot_command.h"

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  const std::unique_ptr<QCoreApplication> app = quorlex::client::NewPlotApplication(argc, argv);
  return RUN_ALL_TESTS();
}
