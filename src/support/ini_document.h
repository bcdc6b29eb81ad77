#pragma once

#include <optional>
#include <string>
#include <vector>

namespace quorlex {

// The text of a profile file as lines, each kept byte for byte with its own line end,
// so that an edit touches only the line it changes.
class IniDocument {
 public:
  explicit IniDocument(const std::string& text);

  // The value of the first matching key in the first matching section, trimmed and
  // without a matching pair of single or double quotes; nullopt when there is none.
  std::optional<std::string> Find(const std::string& section, const std::string& key) const;
  // Replaces the first matching key in place, or adds it after the last key of its
  // section, or adds the section at the end.
  void Set(const std::string& section, const std::string& key, const std::string& value);

  std::string Text() const;

 private:
  struct Line {
    std::string content;
    std::string end;  // "\r\n", "\n" or "" for a last line without one
  };
  // A line's text for reading names and values, without a byte order mark.
  std::string Content(size_t i) const;
  // Index of the first header of the section, or lines_.size().
  size_t FindSection(const std::string& section) const;
  // Index past the section's last line (the next header or the end).
  size_t SectionEnd(size_t header) const;
  std::optional<size_t> FindKey(size_t header, const std::string& key) const;
  void InsertLine(size_t at, const std::string& content);

  std::vector<Line> lines_;
  std::string line_end_;  // the file's own line end, used for new lines
};

// Whether a section, key and value can be written without changing the file's structure
// (no line breaks, no "]" in a section name, no "=" in a key and no key that reads as a
// header or a comment).
bool IsWritableEntry(const std::string& section, const std::string& key, const std::string& value);

}  // namespace quorlex
