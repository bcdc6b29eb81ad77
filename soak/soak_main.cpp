// The soak on the command line: `quorlex-soak [--hours H] [--start-tick T] [--lost RATE]
// [--damaged RATE]` runs the lane for H hours of virtual time (24 unless told) with
// that share of replies lost and damaged (0.05 each) and prints its figures; it ends 1
// when the books do not balance or the lane found a fault.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "soak/soak_checks.h"
#include "soak/soak_lane.h"

int main(int argc, char** argv) {
  quorlex::soak::SoakOptions options;
  options.hours = 24.0;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--hours") {
      options.hours = std::stod(argv[i + 1]);
    } else if (flag == "--lost") {
      options.lostRate = std::stod(argv[i + 1]);
    } else if (flag == "--damaged") {
      options.damagedRate = std::stod(argv[i + 1]);
    } else if (flag == "--start-tick") {
      options.startTick = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::stoll(argv[i + 1])));
    } else {
      std::cerr << "usage: quorlex-soak [--hours H] [--start-tick T] [--lost RATE] [--damaged RATE]\n";
      return 2;
    }
  }
  std::string folder = (std::filesystem::temp_directory_path() / "quorlex-soak-XXXXXX").string();
  if (mkdtemp(folder.data()) == nullptr) {
    std::cerr << "quorlex-soak: no work folder\n";
    return 2;
  }
  options.folder = folder;
  const auto started = std::chrono::steady_clock::now();
  const quorlex::soak::SoakReport report = quorlex::soak::RunSoak(options);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::cout << quorlex::soak::FormatReport(report, options, wall);
  const std::vector<std::string> faults = quorlex::soak::Faults(report);
  for (const std::string& f : faults) std::cout << "FAULT: " << f << "\n";
  std::filesystem::remove_all(folder);
  return faults.empty() ? 0 : 1;
}
