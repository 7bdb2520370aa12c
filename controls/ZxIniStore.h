// The two stores of the form storages: the registry of the current user handled as an INI-like file of
// sections and named text values (TRegIniFile), and a plain INI file (TIniFile).
//
// In the registry store the key is the store name; a section is a subkey of it whose name is the section
// text (a point is part of the name, a backslash separates subkeys); every value is a string value:
// integers are signed decimal text, Booleans "0" and "1"; an integer reads back by conversion and gives the
// default when the value is missing or not a number. Erasing a section deletes its subkey with everything
// under it. The sections are the subkeys of the key.
//
// Writes are gathered and saved together when the store is closed (Close, or the destructor, which keeps
// quiet about a failure); Close raises platform::ERegistryException when they cannot be written.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"

namespace controls {

class TCustomIniStore {
public:
  virtual ~TCustomIniStore() = default;
  virtual std::string ReadString(const std::string& section, const std::string& name,
                                 const std::string& def) = 0;
  virtual void WriteString(const std::string& section, const std::string& name, const std::string& value) = 0;
  virtual void EraseSection(const std::string& section) = 0;
  virtual void DeleteKey(const std::string& section, const std::string& name) = 0;
  virtual std::vector<std::string> ReadSections() = 0;
  virtual void Close() = 0;

  int ReadInteger(const std::string& section, const std::string& name, int def);
  void WriteInteger(const std::string& section, const std::string& name, int value);
  bool ReadBool(const std::string& section, const std::string& name, bool def);
  void WriteBool(const std::string& section, const std::string& name, bool value);
};

// Decimal text to a 32-bit integer: the whole text (surrounding blanks allowed) must be a number in range,
// hexadecimal with a leading "$" or "0x" as well; anything else gives def.
int StrToIntDef(const std::string& text, int def);

class TRegIniFile final : public TCustomIniStore {
public:
  // Opens the key of the store (made when missing, unless the store only reads). storePath empty: the
  // current user's registry. readOnly: no writes go through (they raise ERegistryException).
  TRegIniFile(const std::string& key, bool readOnly, const std::string& storePath = {});
  ~TRegIniFile() override;

  std::string ReadString(const std::string& section, const std::string& name, const std::string& def) override;
  void WriteString(const std::string& section, const std::string& name, const std::string& value) override;
  void EraseSection(const std::string& section) override;
  void DeleteKey(const std::string& section, const std::string& name) override;
  std::vector<std::string> ReadSections() override;
  void Close() override;

  const std::string& Key() const { return key_; }

private:
  std::string SectionPath(const std::string& section) const;
  platform::Registry registry_;
  std::string key_;
  bool readOnly_;
};

// An INI file: "[section]" lines and "name=value" lines; read whole at opening, written whole at closing
// when something changed (to a temporary name, then renamed over the file). Names of sections and keys
// compare without regard to ASCII case.
class TIniFile final : public TCustomIniStore {
public:
  explicit TIniFile(std::string path);
  ~TIniFile() override;

  std::string ReadString(const std::string& section, const std::string& name, const std::string& def) override;
  void WriteString(const std::string& section, const std::string& name, const std::string& value) override;
  void EraseSection(const std::string& section) override;
  void DeleteKey(const std::string& section, const std::string& name) override;
  std::vector<std::string> ReadSections() override;
  // Raises platform::Exception when the file cannot be written.
  void Close() override;

private:
  struct Section {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
  };
  Section* Find(const std::string& section);
  std::string path_;
  std::vector<Section> sections_;
  bool dirty_ = false;
};

}  // namespace controls
