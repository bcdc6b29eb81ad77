#include "support/ini_document.h"

namespace quorlex {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string TrimBlanks(const std::string& text) {
  size_t first = 0;
  while (first < text.size() && IsBlank(text[first])) ++first;
  size_t last = text.size();
  while (last > first && IsBlank(text[last - 1])) --last;
  return text.substr(first, last - first);
}

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
  }
  return true;
}

// The name of a "[name]" line, or nullopt for any other line.
std::optional<std::string> HeaderName(const std::string& content) {
  std::string trimmed = TrimBlanks(content);
  if (trimmed.empty() || trimmed[0] != '[') return std::nullopt;
  size_t close = trimmed.find(']');
  return TrimBlanks(trimmed.substr(1, close == std::string::npos ? std::string::npos : close - 1));
}

struct KeyLine {
  std::string key;
  std::string value;
};

// A "key=value" line; comments, headers and lines without "=" are not keys.
std::optional<KeyLine> ParseKeyLine(const std::string& content) {
  std::string trimmed = TrimBlanks(content);
  if (trimmed.empty() || trimmed[0] == ';' || trimmed[0] == '[') return std::nullopt;
  size_t equals = trimmed.find('=');
  if (equals == std::string::npos) return std::nullopt;
  KeyLine line{TrimBlanks(trimmed.substr(0, equals)), TrimBlanks(trimmed.substr(equals + 1))};
  if (line.value.size() >= 2 && (line.value.front() == '"' || line.value.front() == '\'') &&
      line.value.back() == line.value.front()) {
    line.value = line.value.substr(1, line.value.size() - 2);
  }
  return line;
}

constexpr char kUtf8ByteOrderMark[] = "\xEF\xBB\xBF";

// The mark an editor may have put at the start of the file, or "".
std::string ByteOrderMark(const std::string& first_line) {
  return first_line.rfind(kUtf8ByteOrderMark, 0) == 0 ? kUtf8ByteOrderMark : "";
}

bool HasLineBreak(const std::string& text) { return text.find_first_of("\r\n") != std::string::npos; }

}  // namespace

IniDocument::IniDocument(const std::string& text) {
  size_t start = 0;
  while (start < text.size()) {
    size_t newline = text.find('\n', start);
    if (newline == std::string::npos) {
      lines_.push_back({text.substr(start), ""});
      break;
    }
    size_t content_end = newline > start && text[newline - 1] == '\r' ? newline - 1 : newline;
    lines_.push_back({text.substr(start, content_end - start), text.substr(content_end, newline + 1 - content_end)});
    start = newline + 1;
  }
  line_end_ = !lines_.empty() && lines_.front().end == "\r\n" ? "\r\n" : "\n";
}

std::string IniDocument::Content(size_t i) const {
  if (i > 0) return lines_[i].content;
  return lines_[0].content.substr(ByteOrderMark(lines_[0].content).size());
}

size_t IniDocument::FindSection(const std::string& section) const {
  std::string wanted = TrimBlanks(section);
  for (size_t i = 0; i < lines_.size(); ++i) {
    std::optional<std::string> name = HeaderName(Content(i));
    if (name && SameName(*name, wanted)) return i;
  }
  return lines_.size();
}

size_t IniDocument::SectionEnd(size_t header) const {
  size_t i = header + 1;
  while (i < lines_.size() && !HeaderName(Content(i))) ++i;
  return i;
}

std::optional<size_t> IniDocument::FindKey(size_t header, const std::string& key) const {
  std::string wanted = TrimBlanks(key);
  size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    std::optional<KeyLine> line = ParseKeyLine(Content(i));
    if (line && SameName(line->key, wanted)) return i;
  }
  return std::nullopt;
}

std::optional<std::string> IniDocument::Find(const std::string& section, const std::string& key) const {
  size_t header = FindSection(section);
  if (header == lines_.size()) return std::nullopt;
  std::optional<size_t> at = FindKey(header, key);
  if (!at) return std::nullopt;
  return ParseKeyLine(Content(*at))->value;
}

void IniDocument::InsertLine(size_t at, const std::string& content) {
  // The line before the new one may be a last line without its line end; one that
  // ends in a carriage return needs a whole CR LF after it, or the two would merge.
  if (at > 0 && lines_[at - 1].end.empty()) {
    const std::string& content = lines_[at - 1].content;
    lines_[at - 1].end = !content.empty() && content.back() == '\r' ? "\r\n" : line_end_;
  }
  lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(at), Line{content, line_end_});
}

void IniDocument::Set(const std::string& section, const std::string& key, const std::string& value) {
  std::string entry = key + "=" + value;
  size_t header = FindSection(section);
  if (header == lines_.size()) {
    InsertLine(lines_.size(), "[" + section + "]");
    InsertLine(lines_.size(), entry);
    return;
  }
  if (std::optional<size_t> at = FindKey(header, key)) {
    lines_[*at].content = entry;
    return;
  }
  size_t after = header;
  size_t end = SectionEnd(header);
  for (size_t i = header + 1; i < end; ++i) {
    if (ParseKeyLine(Content(i))) after = i;
  }
  InsertLine(after + 1, entry);
}

std::string IniDocument::Text() const {
  std::string text;
  for (const Line& line : lines_) text += line.content + line.end;
  return text;
}

bool IsWritableEntry(const std::string& section, const std::string& key, const std::string& value) {
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  if (section.find(']') != std::string::npos || key.find('=') != std::string::npos) return false;
  std::string trimmed_key = TrimBlanks(key);
  return trimmed_key.empty() || (trimmed_key[0] != '[' && trimmed_key[0] != ';');
}

}  // namespace quorlex
