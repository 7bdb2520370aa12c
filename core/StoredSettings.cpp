#include "core/StoredSettings.h"

#include <exception>
#include <stdexcept>

#include "core/LiveNetworkSettings.h"
#include "core/TMemStream.h"
#include "core/halgdat.h"
#include "core/wGenData.h"

namespace {

// Reads the record from the bytes; false when the record is damaged.
bool Decode(TSerial& record, std::vector<char>& bytes) {
  try {
    LoadFromBytes(record, bytes);
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

// The records beside "Settings" likewise, and only when they end where their bytes end: a value with more
// after its record is no value this program wrote.
bool DecodeWhole(TSerial& record, std::vector<char>& bytes) {
  try {
    TMemStream stream(bytes);
    record.Load(stream);
    return stream.Eof();
  } catch (const std::exception&) {
    return false;
  }
}

}  // namespace

bool LoadStoredSettings(TZuziReg& reg) {
  try {
    std::vector<char> bytes;
    wGenData stored;
    if (!reg.ReadBlob(kOptionsValueName, bytes) || !Decode(stored, bytes)) return false;

    if (stored.RecSave) {
      // A registry failure here ends the whole load, before anything was taken over.
      std::vector<char> settingsBytes;
      halgdat settings;
      if (reg.ReadBlob(kSettingsValueName, settingsBytes) && Decode(settings, settingsBytes))
        *GetAlgData() = settings;
      else
        GetAlgData()->SetDefaults();
      // Stores written before the network's method have no such value, and the store refuses to read the
      // size of a value it does not hold: that, like a damaged record, leaves the network's defaults.
      bool networkRead = false;
      try {
        std::vector<char> networkBytes;
        TNetworkSettingsRecord network(*GetAlgData());
        networkRead = reg.ReadBlob(kNetworkSettingsValueName, networkBytes) && DecodeWhole(network, networkBytes);
      } catch (const platform::ERegistryException&) {
      }
      if (!networkRead) {
        for (int i = 0; i < kNetworkRecordParams; ++i) GetAlgData()->network[i].Bind(kNetworkParamFirst + i);
      }
      // The choice of notes, likewise apart (stores before it have no such value).
      bool notesRead = false;
      try {
        std::vector<char> notesBytes;
        TNetworkNotesRecord notes(*GetAlgData());
        notesRead = reg.ReadBlob(kNetworkNotesValueName, notesBytes) && DecodeWhole(notes, notesBytes);
      } catch (const platform::ERegistryException&) {
      }
      if (!notesRead) GetAlgData()->Item(apNetNotes).Bind(apNetNotes);
      // The beat tracker's switches, likewise.
      bool beatsRead = false;
      try {
        std::vector<char> beatBytes;
        TBeatSettingsRecord beats(*GetAlgData());
        beatsRead = reg.ReadBlob(kBeatSettingsValueName, beatBytes) && DecodeWhole(beats, beatBytes);
      } catch (const platform::ERegistryException&) {
      }
      if (!beatsRead) {
        for (int i = 0; i < kBeatParamCount; ++i) GetAlgData()->beats[i].Bind(kBeatParamFirst + i);
      }
      // The pitch bends, likewise.
      bool bendsRead = false;
      try {
        std::vector<char> bendsBytes;
        TNetworkBendsRecord bends(*GetAlgData());
        bendsRead = reg.ReadBlob(kNetworkBendsValueName, bendsBytes) && DecodeWhole(bends, bendsBytes);
      } catch (const platform::ERegistryException&) {
      }
      if (!bendsRead) GetAlgData()->Item(apNetBends).Bind(apNetBends);
    }

    if (stored.IntSave) {
      // The real-time dialog's network delay goes with the plugin states; stores before it have none.
      bool liveRead = false;
      try {
        std::vector<char> liveBytes;
        TLiveNetworkSettings live;
        liveRead = reg.ReadBlob(kLiveNetworkValueName, liveBytes) && Decode(live, liveBytes);
        if (liveRead) *GetLiveNetworkSettings() = live;
      } catch (const platform::ERegistryException&) {
      }
      if (!liveRead) *GetLiveNetworkSettings() = TLiveNetworkSettings();
    }

    wGenData& options = *GetGenData();
    if (stored.IntSave) options = stored;
    options.IntSave = stored.IntSave;
    options.RecSave = stored.RecSave;
    return true;
  } catch (const platform::ERegistryException&) {
    return false;
  }
}

void SaveStoredSettings(TZuziReg& reg, TAllPluginDataIface* plugins) {
  const wGenData& options = *GetGenData();
  std::exception_ptr first;
  auto keep = [&first] {
    if (!first) first = std::current_exception();
  };

  if (options.RecSave) {
    try {
      reg.WriteBlob(kSettingsValueName, SaveToBytes(*GetAlgData()));
    } catch (const platform::ERegistryException&) {
      keep();
    }
    try {
      TNetworkSettingsRecord network(*GetAlgData());
      reg.WriteBlob(kNetworkSettingsValueName, SaveToBytes(network));
    } catch (const platform::ERegistryException&) {
      keep();
    }
    try {
      TNetworkNotesRecord notes(*GetAlgData());
      reg.WriteBlob(kNetworkNotesValueName, SaveToBytes(notes));
    } catch (const platform::ERegistryException&) {
      keep();
    }
    try {
      TBeatSettingsRecord beats(*GetAlgData());
      reg.WriteBlob(kBeatSettingsValueName, SaveToBytes(beats));
    } catch (const platform::ERegistryException&) {
      keep();
    }
    try {
      TNetworkBendsRecord bends(*GetAlgData());
      reg.WriteBlob(kNetworkBendsValueName, SaveToBytes(bends));
    } catch (const platform::ERegistryException&) {
      keep();
    }
  }
  if (options.IntSave && plugins) {
    try {
      plugins->SaveAllToRegistry();
    } catch (...) {
      keep();
    }
  }
  if (options.IntSave) {
    try {
      reg.WriteBlob(kLiveNetworkValueName, SaveToBytes(*GetLiveNetworkSettings()));
    } catch (const platform::ERegistryException&) {
      keep();
    }
  }
  try {
    wGenData stored;
    if (options.IntSave) {
      stored = options;
    } else {
      stored.IntSave = options.IntSave;
      stored.RecSave = options.RecSave;
    }
    reg.WriteBlob(kOptionsValueName, SaveToBytes(stored));
  } catch (const platform::ERegistryException&) {
    keep();
  }
  if (first) std::rethrow_exception(first);
}
