// docs/reference.md against the module: the classes, properties, methods and
// events the host reads at registration, the starting values a script reads,
// and the key map, so that the reference cannot drift from the code.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "host/host.h"
#include "module/engine/records.h"
#include "module/gdi/offscreen_bitmap.h"
#include "module/input/keyboard.h"

namespace {

// One table row of a class section: the first cell without its backticks,
// then the other cells as written.
struct Row {
  int line;
  std::vector<std::string> cells;
};

struct ClassSection {
  bool isControl = false;
  std::vector<Row> properties, methods, events;
};

struct Reference {
  std::map<std::string, ClassSection> classes;
  std::vector<Row> keys;
  std::vector<std::string> problems;  // lines the reader could not take
};

std::string Trim(const std::string& text) {
  size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return "";
  return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// "`Name`" gives Name; anything else is returned as it is.
std::string Unquote(const std::string& cell) {
  if (cell.size() >= 2 && cell.front() == '`' && cell.back() == '`')
    return cell.substr(1, cell.size() - 2);
  return cell;
}

std::vector<std::string> Cells(const std::string& line) {
  std::vector<std::string> cells;
  std::string inner = Trim(line);
  inner = inner.substr(1, inner.size() - (inner.back() == '|' ? 2 : 1));
  std::stringstream stream(inner);
  std::string cell;
  while (std::getline(stream, cell, '|')) cells.push_back(Trim(cell));
  return cells;
}

// Class sections are the level-2 headings "The `Name` class" and "The
// `Name` control"; within them the tables headed Property, Declaration and
// Event. The key table is the one headed "Key name" under "Key codes".
Reference ReadReference(const std::string& path) {
  Reference reference;
  std::ifstream file(path);
  if (!file) {
    reference.problems.push_back("cannot read " + path);
    return reference;
  }
  std::string line;
  std::string section;  // class name, "keys" or empty
  bool inTable = false;
  std::vector<Row>* table = nullptr;  // where the rows of this table go, or null
  int lineNumber = 0, rowInTable = 0;
  while (std::getline(file, line)) {
    lineNumber++;
    if (line.rfind("## ", 0) == 0) {
      inTable = false;
      section.clear();
      std::string heading = Trim(line.substr(3));
      size_t open = heading.find('`'), close = heading.rfind('`');
      std::string kind = close == std::string::npos ? "" : heading.substr(close + 1);
      if (heading.rfind("The `", 0) == 0 && close > open &&
          (kind == " class" || kind == " control")) {
        section = heading.substr(open + 1, close - open - 1);
        if (reference.classes.count(section))
          reference.problems.push_back("line " + std::to_string(lineNumber) + ": " + section +
                                       " has a second section");
        reference.classes[section].isControl = kind == " control";
      } else if (heading == "Key codes") {
        section = "keys";
      }
      continue;
    }
    if (Trim(line).rfind("|", 0) != 0) {
      inTable = false;
      continue;
    }
    std::vector<std::string> cells = Cells(line);
    if (!inTable) {
      // The header says which table this is; the rule under it follows.
      inTable = true;
      rowInTable = 0;
      table = nullptr;
      if (section == "keys") {
        if (cells[0] == "Key name") table = &reference.keys;
      } else if (!section.empty()) {
        ClassSection& c = reference.classes[section];
        if (cells[0] == "Property") table = &c.properties;
        if (cells[0] == "Declaration") table = &c.methods;
        if (cells[0] == "Event") table = &c.events;
      }
      continue;
    }
    if (rowInTable++ == 0 || !table) continue;
    cells[0] = Unquote(cells[0]);
    table->push_back({lineNumber, cells});
  }
  return reference;
}

// The rows of the table whose header's first cell is `first`, anywhere in
// the reference.
std::vector<Row> TableHeaded(const std::string& first) {
  std::ifstream file(KX_REFERENCE_PATH);
  std::vector<Row> rows;
  std::string line;
  int lineNumber = 0, rowInTable = -1;  // -1: not in that table
  bool inAnyTable = false;
  while (std::getline(file, line)) {
    lineNumber++;
    if (Trim(line).rfind("|", 0) != 0) {
      inAnyTable = false;
      rowInTable = -1;
      continue;
    }
    std::vector<std::string> cells = Cells(line);
    if (!inAnyTable) {
      inAnyTable = true;
      if (cells[0] == first) rowInTable = 0;
      continue;
    }
    if (rowInTable < 0 || rowInTable++ == 0) continue;
    rows.push_back({lineNumber, cells});
  }
  return rows;
}

// The whole numbers of a text, in order ("256 × 192" gives 256, 192; an
// ASCII minus sign makes one negative).
std::vector<int> Numbers(const std::string& text) {
  std::vector<int> numbers;
  for (size_t i = 0; i < text.size(); i++) {
    if (!std::isdigit(static_cast<unsigned char>(text[i]))) continue;
    size_t end = i;
    while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) end++;
    const int value = std::stoi(text.substr(i, end - i));
    numbers.push_back(i > 0 && text[i - 1] == '-' ? -value : value);
    i = end;
  }
  return numbers;
}

const Reference& TheReference() {
  static const Reference reference = ReadReference(KX_REFERENCE_PATH);
  return reference;
}

class ReferenceTest : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    host::Reset();
    loaded = host::LoadModule(host::ModulePath());
  }
  void SetUp() override {
    ASSERT_TRUE(loaded);
    ASSERT_EQ(TheReference().problems, std::vector<std::string>());
  }
  static bool loaded;
};
bool ReferenceTest::loaded = false;

// Names listed on one side only, for the failure message. The source is
// what the reference must follow: the module's registration, by default.
template <typename A, typename B>
void ExpectSameNames(const A& source, const B& listed, const std::string& what,
                     const std::string& sourceName = "the module's registration") {
  for (const auto& [name, unused] : source)
    EXPECT_TRUE(listed.count(name))
        << what << name << " is in " << sourceName << ", not in docs/reference.md";
  for (const auto& [name, unused] : listed)
    EXPECT_TRUE(source.count(name))
        << what << name << " is in docs/reference.md, not in " << sourceName;
}

TEST_F(ReferenceTest, ListsExactlyTheRegisteredClasses) {
  std::map<std::string, bool> registered;
  for (const host::ClassInfo& c : host::Classes()) registered[c.name] = c.isControl;
  std::map<std::string, bool> listed;
  for (const auto& [name, section] : TheReference().classes) listed[name] = section.isControl;
  ExpectSameNames(registered, listed, "the class ");
  for (const auto& [name, isControl] : registered) {
    if (listed.count(name)) {
      EXPECT_EQ(listed[name], isControl) << name << ": control or class";
    }
  }
}

TEST_F(ReferenceTest, ListsEveryPropertyWithItsTypeAndAccess) {
  for (const host::ClassInfo& c : host::Classes()) {
    auto section = TheReference().classes.find(c.name);
    if (section == TheReference().classes.end()) continue;
    std::map<std::string, const PropertyEntry*> registered;
    for (const PropertyEntry& row : c.properties) registered[row.name] = &row;
    std::map<std::string, const Row*> listed;
    for (const Row& row : section->second.properties) {
      ASSERT_GE(row.cells.size(), 5u) << "reference.md line " << row.line;
      EXPECT_TRUE(listed.emplace(row.cells[0], &row).second)
          << "reference.md line " << row.line << ": " << row.cells[0] << " listed twice";
    }
    ExpectSameNames(registered, listed, "the property " + c.name + ".");
    for (const auto& [name, entry] : registered) {
      if (!listed.count(name)) continue;
      const Row& row = *listed[name];
      EXPECT_EQ(row.cells[1], entry->type) << c.name << "." << name << ": type";
      std::string access = entry->getter && entry->setter ? "read/write"
                           : entry->getter                ? "read only"
                                                          : "write only";
      EXPECT_EQ(row.cells[2], access) << c.name << "." << name << ": access";
    }
  }
}

TEST_F(ReferenceTest, ListsEveryMethodByItsDeclaration) {
  for (const host::ClassInfo& c : host::Classes()) {
    auto section = TheReference().classes.find(c.name);
    if (section == TheReference().classes.end()) continue;
    std::map<std::string, int> registered, listed;
    for (const host::MethodInfo& m : c.methods) registered[m.declaration]++;
    for (const Row& row : section->second.methods) listed[row.cells[0]]++;
    ExpectSameNames(registered, listed, "the method of " + c.name + ": ");
    EXPECT_EQ(registered, listed) << c.name << ": methods listed a different number of times";
  }
}

TEST_F(ReferenceTest, ListsEveryEventByItsDeclaration) {
  for (const host::ClassInfo& c : host::Classes()) {
    auto section = TheReference().classes.find(c.name);
    if (section == TheReference().classes.end()) continue;
    std::map<std::string, int> registered, listed;
    for (const host::EventInfo& e : c.events) registered[e.declaration]++;
    for (const Row& row : section->second.events) listed[row.cells[0]]++;
    ExpectSameNames(registered, listed, "the event of " + c.name + ": ");
    EXPECT_EQ(registered, listed) << c.name << ": events listed a different number of times";
  }
}

// What a script reads from a new instance, where the reference gives a
// value (a number, True, False or Nothing) rather than words.
TEST_F(ReferenceTest, StartingValuesAreWhatANewInstanceReads) {
  HostObject window = host::NewWindow(320, 240);
  ASSERT_NE(window, nullptr) << testing::PrintToString(host::LedgerErrors());
  int checked = 0;
  for (const host::ClassInfo& c : host::Classes()) {
    auto section = TheReference().classes.find(c.name);
    if (section == TheReference().classes.end()) continue;
    HostObject instance =
        c.isControl ? host::AddControl(window, c.name, 8, 8, 256, 192) : host::NewInstance(c.name);
    for (const Row& row : section->second.properties) {
      const std::string& start = row.cells[3];
      host::Value value = host::Get(instance, row.cells[0]);
      std::string where = c.name + "." + row.cells[0] + " starts at " + start;
      if (start == "Nothing") {
        EXPECT_EQ(value.kind, host::Value::Object) << where;
        EXPECT_EQ(value.o, nullptr) << where;
      } else if (start == "True" || start == "False") {
        EXPECT_EQ(value.kind, host::Value::Boolean) << where;
        EXPECT_EQ(value.b(), start == "True") << where;
      } else {
        char* end = nullptr;
        long number = std::strtol(start.c_str(), &end, 10);
        if (start.empty() || *end) continue;  // words, not a value
        EXPECT_EQ(value.kind, host::Value::Integer) << where;
        EXPECT_EQ(value.i, number) << where;
      }
      checked++;
    }
    if (!c.isControl) host::Unlock(instance);
  }
  host::CloseWindow(window);
  host::Unlock(window);
  EXPECT_GT(checked, 0);
  EXPECT_EQ(host::LedgerErrors(), std::vector<std::string>());
}

// One row per row of the key map, in its order: the same host code and
// virtual key, and one name for each code.
TEST_F(ReferenceTest, KeyTableIsTheKeyMap) {
  const std::vector<Row>& keys = TheReference().keys;
  ASSERT_EQ(keys.size(), std::size(KeyCodeMap));
  std::map<std::string, int> codeOfName;
  std::map<int, std::string> nameOfCode;
  for (size_t i = 0; i < keys.size(); i++) {
    const Row& row = keys[i];
    ASSERT_GE(row.cells.size(), 4u) << "reference.md line " << row.line;
    EXPECT_EQ(row.cells[1], std::to_string(KeyCodeMap[i].hostCode))
        << "reference.md line " << row.line << ": host code of key map row " << i + 1;
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02X", KeyCodeMap[i].virtualKey);
    EXPECT_EQ(row.cells[3], hex) << "reference.md line " << row.line
                                 << ": virtual key of key map row " << i + 1;
    const std::string& name = row.cells[0];
    const int code = KeyCodeMap[i].hostCode;
    EXPECT_EQ(codeOfName.emplace(name, code).first->second, code) << name << " names two codes";
    EXPECT_EQ(nameOfCode.emplace(code, name).first->second, name)
        << "code " << code << " has two names";
  }
}

// The names of host/keys.h, as a script writes them (Key::Left), with their
// codes, read from the header's text: "Name = code," one to a line, a
// comment after it or not.
std::map<std::string, int> KeyHeaderNames() {
  std::ifstream file(KX_KEYS_HEADER_PATH);
  std::map<std::string, int> names;
  std::string line;
  while (std::getline(file, line)) {
    std::string name, equals, code;
    std::istringstream words(line);
    if (!(words >> name >> equals >> code) || equals != "=" || code.back() != ',') continue;
    char* end = nullptr;
    long value = std::strtol(code.c_str(), &end, 10);
    if (*end == ',') names["Key::" + name] = static_cast<int>(value);
  }
  return names;
}

TEST_F(ReferenceTest, KeyNamesAreTheKeyHeaders) {
  const std::map<std::string, int> header = KeyHeaderNames();
  ASSERT_FALSE(header.empty()) << "cannot read " << KX_KEYS_HEADER_PATH;
  std::map<std::string, int> listed;
  for (const Row& row : TheReference().keys) listed[row.cells[0]] = std::stoi(row.cells[1]);
  ExpectSameNames(header, listed, "the key name ", "host/keys.h");
  for (const auto& [name, code] : listed) {
    auto it = header.find(name);
    if (it != header.end()) {
      EXPECT_EQ(it->second, code) << name;
    }
  }
}

// A 256 x 192 surface, or of the given size, on a window of its own with a
// PaintTile handler that counts, opened; closed and released at the end.
class SurfaceReferenceTest : public ReferenceTest {
 protected:
  void Open(int width = 256, int height = 192, int depth = 32) {
    window = host::NewWindow(std::max(width, 320), std::max(height, 240));
    ASSERT_NE(window, nullptr) << testing::PrintToString(host::LedgerErrors());
    surface = host::AddControl(window, "SpriteSurface", 0, 0, width, height);
    ASSERT_NE(surface, nullptr);
    host::Set(surface, "Depth", depth);
    host::OnPaintTile(surface, [this](HostObject, int, int) { painted++; });
    host::OpenWindow(window);
  }
  void TearDown() override { Close(); }
  void Close() {
    if (window) host::CloseWindow(window);
    for (HostObject object : held) host::Unlock(object);
    if (window) host::Unlock(window);
    window = surface = nullptr;
    held.clear();
    painted = 0;
  }
  const SpriteSurfaceData& Data() const {
    return *static_cast<const SpriteSurfaceData*>(host::InstanceData(surface));
  }
  HostObject Keep(HostObject object) {
    held.push_back(object);
    return object;
  }

  HostObject window = nullptr;
  HostObject surface = nullptr;
  std::vector<HostObject> held;
  int painted = 0;
};

TEST_F(SurfaceReferenceTest, TileBufferTableIsWhatTheSurfaceBuilds) {
  const std::vector<Row> rows = TableHeaded("View");
  ASSERT_FALSE(rows.empty()) << "no table headed View in docs/reference.md";
  for (const Row& row : rows) {
    SCOPED_TRACE("reference.md line " + std::to_string(row.line));
    ASSERT_EQ(row.cells.size(), 3u);
    const std::vector<int> view = Numbers(row.cells[0]), buffer = Numbers(row.cells[1]);
    ASSERT_EQ(view.size(), 2u);
    ASSERT_EQ(buffer.size(), 2u);
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(view[0], view[1]));
    host::Call(surface, "Update");
    ASSERT_NE(Data().TileBuffer, nullptr);
    EXPECT_EQ(Data().TileBuffer->Width, buffer[0]);
    EXPECT_EQ(Data().TileBuffer->Height, buffer[1]);
    EXPECT_EQ(painted, Numbers(row.cells[2]).at(0));
  }
}

TEST_F(SurfaceReferenceTest, ScrollTableCountsThePaintTileEvents) {
  const std::vector<Row> rows = TableHeaded("`Scroll` calls, from (0, 0), 256 × 192 view");
  ASSERT_FALSE(rows.empty()) << "no table of Scroll calls in docs/reference.md";
  for (const Row& row : rows) {
    SCOPED_TRACE("reference.md line " + std::to_string(row.line) + ": " + row.cells[0]);
    ASSERT_EQ(row.cells.size(), 2u);
    Close();
    ASSERT_NO_FATAL_FAILURE(Open());
    host::Call(surface, "Update");
    painted = 0;
    // Each "Scroll(dx, dy)" of the cell, in order.
    int calls = 0;
    const std::string& text = row.cells[0];
    for (size_t at = text.find("Scroll("); at != std::string::npos;
         at = text.find("Scroll(", at + 1), calls++) {
      const std::vector<int> d = Numbers(text.substr(at, text.find(')', at) - at));
      ASSERT_EQ(d.size(), 2u);
      host::Call(surface, "Scroll", {d[0], d[1]});
    }
    EXPECT_GT(calls, 0);
    EXPECT_EQ(painted, Numbers(row.cells[1]).at(0));
  }
}

// Near-white pixels of a picture over a black backdrop: at each depth a
// grey at the threshold is transparent, and so is no colour with a channel
// below it.
TEST_F(SurfaceReferenceTest, TransparencyTableGivesTheThresholds) {
  const std::vector<Row> rows = TableHeaded("`Depth`, for sprites");
  ASSERT_FALSE(rows.empty()) << "no table of transparency thresholds in docs/reference.md";
  for (const Row& row : rows) {
    SCOPED_TRACE("reference.md line " + std::to_string(row.line));
    ASSERT_GE(row.cells.size(), 2u);
    const int depth = Numbers(row.cells[0]).at(0);
    const int t = Numbers(row.cells[1]).at(0);
    ASSERT_GT(t, 0);
    Close();
    ASSERT_NO_FATAL_FAILURE(Open(256, 192, depth));
    HostObject black = Keep(host::NewPicture(64, 64));
    host::FillPicture(black, 0, 0, 64, 64, 0x000000);
    host::Set(surface, "Backdrop", black);
    const uint32_t below = static_cast<uint32_t>(t - 1);
    const struct {
      uint32_t rgb;
      bool transparent;
    } pixels[] = {
        {0x010101u * static_cast<uint32_t>(t), true},
        {0xFFFFFFu, true},
        {0x010101u * below, false},
        {below << 16 | 0xFFFF, false},
        {0xFF00FFu | below << 8, false},
        {0xFFFF00u | below, false},
    };
    HostObject picture = Keep(host::NewPicture(static_cast<int>(std::size(pixels)), 1));
    for (size_t i = 0; i < std::size(pixels); i++)
      host::SetPicturePixel(picture, static_cast<int>(i), 0, pixels[i].rgb);
    Keep(host::Call(surface, "NewSprite", {picture, 10, 10}).o);
    host::Call(surface, "Update");
    for (size_t i = 0; i < std::size(pixels); i++) {
      const bool shown = host::FramebufferPixel(window, 10 + static_cast<int>(i), 10) != 0;
      EXPECT_EQ(!shown, pixels[i].transparent)
          << "depth " << depth << ", colour " << std::hex << pixels[i].rgb;
    }
  }
}

}  // namespace
