#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <string>
#include <vector>

namespace quorlex::client {

// A bash completion script for the program named `program` drawn from app's tree of
// commands and options: each command completes its subcommands and options. Words
// given for a command path (such as "call" -> the member names) complete its
// positional arguments.
std::string BashCompletion(const CLI::App& app, const std::string& program,
                           const std::map<std::string, std::vector<std::string>>& positionalWords = {});

}  // namespace quorlex::client
