/*
 * Serialises the note editor's colour and note-attribute records, supplies the two built-in colour
 * schemes and holds the one process-wide plugin. TNEState reads and writes through pointers. On
 * its own it points at its own members. The plugin's constructor binds it to the plugin's colors
 * and attributes, so loading the plugin state overwrites the very records the editor windows use.
 * Each record's Load reads its fields in the order its Save writes them.
 */
#include "documents/TNEState.h"

#include <algorithm>
#include <tuple>

#include "core/TBaseStream.h"

void NEColorStructure::Load(TBaseStream& stream) {
  CheckSerialId(stream, "NEColorStructure");
  CheckSerialVersion(stream, 1);
  // The twelve fields are visited through pointers in declaration order; the list in Save must
  // keep the same order, or stored values land in the wrong fields on reading.
  for (uint32_t* field : {&notes, &selected, &moving, &playPosition, &background, &middle, &maximum, &contrast,
                          &midiBackground, &noteFill, &muted, &mutedFill})
    stream.ReadUInt32(*field);
  // The painter indexes its level tables by the contrast.
  contrast = std::clamp(contrast, kMinContrast, kMaxContrast);
}

void NEColorStructure::Save(TBaseStream& stream) {
  WriteSerialId(stream, "NEColorStructure");
  WriteSerialVersion(stream, 1);
  for (uint32_t field : {notes, selected, moving, playPosition, background, middle, maximum, contrast,
                         midiBackground, noteFill, muted, mutedFill})
    stream.WriteUInt32(field);
}

// std::tie compares all twelve values, contrast included, so schemes that differ only in contrast
// are unequal.
bool NEColorStructure::operator==(const NEColorStructure& o) const {
  return std::tie(notes, selected, moving, playPosition, background, middle, maximum, contrast, midiBackground,
                  noteFill, muted, mutedFill) ==
         std::tie(o.notes, o.selected, o.moving, o.playPosition, o.background, o.middle, o.maximum, o.contrast,
                  o.midiBackground, o.noteFill, o.muted, o.mutedFill);
}

NEColorStructure NEColorScheme0() {
  NEColorStructure s;
  s.notes = 0xFFFFFF;
  s.selected = 0x5757FF;
  s.moving = 0x5757FF;
  s.playPosition = 0x8080FF;
  s.background = 0x000000;
  s.middle = 0xF07070;
  s.maximum = 0xE4E4E4;
  s.contrast = 13;
  s.midiBackground = 0xF0FFFF;
  s.noteFill = 0xFF8080;
  s.muted = 0xFFFFFF;
  s.mutedFill = 0xC0C0C0;
  return s;
}

NEColorStructure NEColorScheme1() {
  NEColorStructure s;
  s.notes = 0xDBFBE6;
  s.selected = 0x0000FF;
  s.moving = 0x0000FF;
  s.playPosition = 0x8080FF;
  s.background = 0x000000;
  s.middle = 0x008000;
  s.maximum = 0x00FFFF;
  s.contrast = 13;
  s.midiBackground = 0xFFFFC0;
  s.noteFill = 0xA0A0F0;
  s.muted = 0xDBFBE6;
  s.mutedFill = 0xC0C0C0;
  return s;
}

void NENoteAttributes::Load(TBaseStream& stream) {
  CheckSerialId(stream, "NENoteAttributes");
  CheckSerialVersion(stream, 0);
  stream.ReadUInt32(velocity);
  stream.ReadDouble(duration);
  stream.ReadUInt32(program);
  stream.ReadUInt32(track);
  stream.ReadUInt32(channel);
  stream.ReadDouble(unusedReal);
  stream.ReadUInt32(unusedInteger);
}

void NENoteAttributes::Save(TBaseStream& stream) {
  WriteSerialId(stream, "NENoteAttributes");
  WriteSerialVersion(stream, 0);
  stream.WriteUInt32(velocity);
  stream.WriteDouble(duration);
  stream.WriteUInt32(program);
  stream.WriteUInt32(track);
  stream.WriteUInt32(channel);
  stream.WriteDouble(unusedReal);
  stream.WriteUInt32(unusedInteger);
}

bool NENoteAttributes::operator==(const NENoteAttributes& o) const {
  return std::tie(velocity, duration, program, track, channel, unusedReal, unusedInteger) ==
         std::tie(o.velocity, o.duration, o.program, o.track, o.channel, o.unusedReal, o.unusedInteger);
}

// The pointers start at this object's own records; copying is deleted, so no copy can end up
// pointing into another object's members.
TNEState::TNEState() : ownColors_(NEColorScheme0()), colors_(&ownColors_), attributes_(&ownAttributes_) {}

// The state does not own the bound records; they must stay alive as long as the state is read or
// written.
void TNEState::Bind(NEColorStructure& colors, NENoteAttributes& attributes) {
  colors_ = &colors;
  attributes_ = &attributes;
}

void TNEState::Load(TBaseStream& stream) {
  CheckSerialId(stream, "TNEState");
  CheckSerialVersion(stream, 0);
  // The colour record comes before the attributes record, matching Save.
  colors_->Load(stream);
  attributes_->Load(stream);
}

void TNEState::Save(TBaseStream& stream) {
  WriteSerialId(stream, "TNEState");
  WriteSerialVersion(stream, 0);
  colors_->Save(stream);
  attributes_->Save(stream);
}

// The members are already built, colors as scheme 0 and attributes with their defaults, when the
// body binds the state to them, so the state never reads into unbuilt records.
TNEPlugin::TNEPlugin() : TNEIface(kNEPluginName), colors(NEColorScheme0()) {
  StateRecord().Bind(colors, attributes);
}

TNEPlugin* GetNEPlugin() {
  // A function-local static: it is built on the first call, and since C++11 that initialisation is
  // thread-safe.
  static TNEPlugin plugin;
  return &plugin;
}

NEColorStructure& GetNEColors() { return GetNEPlugin()->colors; }

NENoteAttributes& GetNENoteAttributes() { return GetNEPlugin()->attributes; }

// The result is a copy, so editing it leaves the plugin's colours alone; index 2 or -1 yields a
// copy of the current colours.
NEColorStructure GetNEScheme(int index) {
  switch (index) {
    case 0: return NEColorScheme0();
    case 1: return NEColorScheme1();
    default: return GetNEColors();
  }
}
