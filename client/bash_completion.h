#pragma once

#include <CLI/CLI.hpp>

#include <map>
#include <set>
#include <string>
#include <vector>

namespace quorlex::client {

// A bash completion script for the program named `program` drawn from app's tree of
// commands and options: each command completes its subcommands and options. Words
// given for a command path (such as " call" -> the member names) complete its
// positional arguments. fileTakers: the options whose value is a file ("--record")
// and the command paths whose positional argument is one (" plot"); those complete
// file names.
std::string BashCompletion(const CLI::App& app, const std::string& program,
                           const std::map<std::string, std::vector<std::string>>& positionalWords = {},
                           const std::set<std::string>& fileTakers = {});

}  // namespace quorlex::client
