// The note editor's settings that outlive its windows: the colour scheme and the attributes of the notes
// it creates. They belong to the one note-editor plugin, whose state the plugin-state registry stores as
// the registry value "Radedeza Editor".
#pragma once

#include <cstdint>

#include "core/TPlugin.h"
#include "core/TSerial.h"
#include "platform/base/Translation.h"

// The colours of the note editor. Colours are form-library colour values: red in the low byte, then
// green, then blue.
class NEColorStructure : public TSerial {
public:
  uint32_t notes = 0;           // note frames and pens
  uint32_t selected = 0;        // the selected note
  uint32_t moving = 0;          // a note being moved
  uint32_t playPosition = 0;    // the play-position line
  uint32_t background = 0;      // spectrum background
  uint32_t middle = 0;          // spectrum middle
  uint32_t maximum = 0;         // spectrum maximum
  uint32_t contrast = 13;       // not a colour: the spectrum's contrast, 5 to 21
  uint32_t midiBackground = 0;  // the background of notes shown without a spectrum
  uint32_t noteFill = 0;        // note fill
  uint32_t muted = 0;           // frames of muted notes
  uint32_t mutedFill = 0;       // fill of muted notes

  static constexpr uint32_t kMinContrast = 5;
  static constexpr uint32_t kMaxContrast = 21;

  // "NEColorStructure", version 1 (versions 0 and 1 read), the twelve values in the order above. A stored
  // contrast outside 5 to 21 is brought into that range.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;

  bool operator==(const NEColorStructure& other) const;
};

// The built-in schemes: 0 "Морские волны", 1 "География"; each call gives a fresh copy.
NEColorStructure NEColorScheme0();
NEColorStructure NEColorScheme1();
inline constexpr platform::TText kNEScheme0Name = RZ_TEXT("documents", "Морские волны");
inline constexpr platform::TText kNEScheme1Name = RZ_TEXT("documents", "География");

// The attributes of the notes the editor creates.
class NENoteAttributes : public TSerial {
public:
  uint32_t velocity = 100;  // 0 to 127
  double duration = 0.2;    // seconds
  uint32_t program = 0;     // General MIDI program, 0 to 127
  uint32_t track = 1;
  uint32_t channel = 1;
  // Two values that the stored state carries and nothing else uses; kept so that a state reads back whole.
  double unusedReal = 0.0;
  uint32_t unusedInteger = 48;

  // "NENoteAttributes", version 0, the seven values in the order above.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;

  bool operator==(const NENoteAttributes& other) const;
};

// The plugin's state: its colours and note attributes, read and written in place. A state made on its own
// holds records of its own; the plugin binds its state to the plugin's records.
class TNEState : public TSerial {
public:
  TNEState();
  TNEState(const TNEState&) = delete;
  TNEState& operator=(const TNEState&) = delete;

  void Bind(NEColorStructure& colors, NENoteAttributes& attributes);
  NEColorStructure& Colors() { return *colors_; }
  NENoteAttributes& Attributes() { return *attributes_; }

  // "TNEState", version 0, the colour record, the attributes record.
  void Load(TBaseStream& stream) override;
  void Save(TBaseStream& stream) override;

private:
  NEColorStructure ownColors_;
  NENoteAttributes ownAttributes_;
  NEColorStructure* colors_;
  NENoteAttributes* attributes_;
};

using TNEIface = TGenPlugin<TNEState>;

// The note editor's plugin "Radedeza Editor". The editor windows and dialogs read and write its two
// records directly, so applying and collecting its state do nothing.
class TNEPlugin final : public TNEIface {
public:
  TNEPlugin();
  void ApplyState() override {}
  void CollectState() override {}

  NEColorStructure colors;      // scheme 0 when the plugin is made
  NENoteAttributes attributes;  // the defaults
};

inline constexpr const char* kNEPluginName = "Radedeza Editor";

// The process-wide plugin, made on the first call and destroyed at exit.
TNEPlugin* GetNEPlugin();
NEColorStructure& GetNEColors();
NENoteAttributes& GetNENoteAttributes();
// Scheme 0 for 0, scheme 1 for 1, the current colours for any other index.
NEColorStructure GetNEScheme(int index);
