// MIDI output over the ALSA sequencer: the process has one sequencer client; each open device is a port
// of that client connected to the destination port, and short messages become sequencer events sent
// straight to it.
#include <alsa/asoundlib.h>

#include <cstdio>
#include <mutex>

#include "platform/mm/AlsaErrors.h"
#include "platform/mm/DeviceBackends.h"

namespace platform::mmdetail {

namespace {

// g_seqMutex also guards every port and encoder call, so both callers of Sequencer hold it while
// they call it.
std::mutex g_seqMutex;
snd_seq_t* g_seq = nullptr;  // under g_seqMutex; opened on first use, kept for the process

// Runs with g_seqMutex held; a failed open leaves g_seq null, so the next caller tries to open it
// again.
snd_seq_t* Sequencer() {
  if (g_seq) return g_seq;
  QuietAlsa();
  if (snd_seq_open(&g_seq, "default", SND_SEQ_OPEN_OUTPUT, 0) < 0) {
    g_seq = nullptr;
    return nullptr;
  }
  snd_seq_set_client_name(g_seq, "RO-ZARU");
  return g_seq;
}

// Bytes of a message by its status.
int MessageLength(uint8_t status) {
  // Channel messages go by the high nibble, system messages by the whole status: 0x90 gives 3,
  // 0xC5 gives 2, 0xF2 gives 3 and 0xF8 gives 1.
  switch (status & 0xF0) {
    case 0xC0:
    case 0xD0: return 2;
    case 0xF0:
      switch (status) {
        case 0xF1:
        case 0xF3: return 2;
        case 0xF2: return 3;
        default: return 1;
      }
    default: return 3;
  }
}

class AlsaMidiOut final : public MidiOutDevice {
public:
  AlsaMidiOut(int port, snd_midi_event_t* encoder) : port_(port), encoder_(encoder) {}
  ~AlsaMidiOut() override { Close(); }

  // The low byte is the status and the next two bytes are data, each masked to 7 bits: 0x007F3C90
  // becomes 90 3C 7F, three bytes long.
  MMRESULT ShortMsg(uint32_t message) override {
    uint8_t bytes[3];
    uint8_t status = message & 0xFF;
    int length;
    // The data sit one byte lower here: 0x00007F3C after a 0x90 becomes 90 3C 7F.
    if (status < 0x80) {  // running status: the two bytes are data of the last status
      if (!lastStatus_) return MMSYSERR_INVALPARAM;
      bytes[0] = lastStatus_;
      bytes[1] = message & 0x7F;
      bytes[2] = (message >> 8) & 0x7F;
      length = MessageLength(lastStatus_);
    } else {
      bytes[0] = status;
      bytes[1] = (message >> 8) & 0x7F;
      bytes[2] = (message >> 16) & 0x7F;
      length = MessageLength(status);
      // Only channel statuses are remembered, so a system message between two running-status
      // messages does not break them.
      if (status < 0xF0) lastStatus_ = status;
    }
    // Send takes only length bytes, so a two-byte message leaves bytes[2] unread.
    return Send(bytes, length);
  }

  // Sends controller 64 (sustain off) and controller 123 (all notes off) on all 16 channels; send
  // failures are ignored.
  MMRESULT Reset() override {
    for (uint8_t channel = 0; channel < 16; ++channel) {
      const uint8_t sustainOff[3] = {static_cast<uint8_t>(0xB0 | channel), 64, 0};
      const uint8_t notesOff[3] = {static_cast<uint8_t>(0xB0 | channel), 123, 0};
      Send(sustainOff, 3);
      Send(notesOff, 3);
    }
    return MMSYSERR_NOERROR;
  }

  // port_ of -1 marks a closed device, so the destructor's call after an explicit Close returns at
  // once.
  void Close() override {
    std::lock_guard<std::mutex> lock(g_seqMutex);
    if (port_ < 0) return;
    if (g_seq) snd_seq_delete_simple_port(g_seq, port_);
    snd_midi_event_free(encoder_);
    port_ = -1;
  }

private:
  // The encoder is reset before each message so that no partial bytes from an earlier send mix in;
  // SND_SEQ_EVENT_NONE means the bytes did not make a whole event.
  MMRESULT Send(const uint8_t* bytes, int length) {
    std::lock_guard<std::mutex> lock(g_seqMutex);
    if (port_ < 0 || !g_seq) return MMSYSERR_INVALHANDLE;
    snd_seq_event_t ev;
    snd_seq_ev_clear(&ev);
    snd_midi_event_reset_encode(encoder_);
    if (snd_midi_event_encode(encoder_, bytes, length, &ev) < 0 || ev.type == SND_SEQ_EVENT_NONE)
      return MMSYSERR_INVALPARAM;
    snd_seq_ev_set_source(&ev, port_);
    // Sent unqueued to the subscribers of this port, which the connection made in OpenAlsaMidiOut
    // includes.
    snd_seq_ev_set_subs(&ev);
    snd_seq_ev_set_direct(&ev);
    return snd_seq_event_output_direct(g_seq, &ev) < 0 ? MIDIERR_NOTREADY : MMSYSERR_NOERROR;
  }

  int port_;
  snd_midi_event_t* encoder_;
  uint8_t lastStatus_ = 0;
};

}  // namespace

// Takes every port of other clients that accepts writes and subscriptions and is exported; the
// system client and this process's own client are skipped.
std::vector<DeviceEntry> AlsaMidiPorts() {
  std::vector<DeviceEntry> list;
  std::lock_guard<std::mutex> lock(g_seqMutex);
  snd_seq_t* seq = Sequencer();
  if (!seq) return list;
  const int self = snd_seq_client_id(seq);
  snd_seq_client_info_t* client;
  snd_seq_port_info_t* port;
  snd_seq_client_info_alloca(&client);
  snd_seq_port_info_alloca(&port);
  snd_seq_client_info_set_client(client, -1);
  while (snd_seq_query_next_client(seq, client) >= 0) {
    const int id = snd_seq_client_info_get_client(client);
    if (id == SND_SEQ_CLIENT_SYSTEM || id == self) continue;
    snd_seq_port_info_set_client(port, id);
    snd_seq_port_info_set_port(port, -1);
    while (snd_seq_query_next_port(seq, port) >= 0) {
      const unsigned caps = snd_seq_port_info_get_capability(port);
      const unsigned wanted = SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE;
      if ((caps & wanted) != wanted || (caps & SND_SEQ_PORT_CAP_NO_EXPORT)) continue;
      char address[32];
      std::snprintf(address, sizeof address, "%d:%d", id, snd_seq_port_info_get_port(port));
      // When names repeat, the first port keeps its plain name and each later one gets its address
      // appended, such as " (20:0)".
      list.push_back(DeviceEntry{snd_seq_port_info_get_name(port), false, address, 0});
    }
  }
  // Two ports of one name are told apart by their addresses.
  for (size_t i = 0; i < list.size(); ++i)
    for (size_t j = i + 1; j < list.size(); ++j)
      if (list[j].name == list[i].name) list[j].name += " (" + list[j].alsaName + ")";
  return list;
}

std::unique_ptr<MidiOutDevice> OpenAlsaMidiOut(const std::string& address, MMRESULT& result) {
  int client = 0, portNumber = 0;
  // Anything that is not two integers with a colon between them, such as a PCM name, is refused
  // here.
  if (std::sscanf(address.c_str(), "%d:%d", &client, &portNumber) != 2) {
    result = MMSYSERR_BADDEVICEID;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(g_seqMutex);
  snd_seq_t* seq = Sequencer();
  if (!seq) {
    result = MMSYSERR_NODRIVER;
    return nullptr;
  }
  const int port = snd_seq_create_simple_port(seq, "RO-ZARU out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                              SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  if (port < 0) {
    result = MMSYSERR_NOMEM;
    return nullptr;
  }
  // Subscribes the new port to the destination port, so events sent to subscribers reach it.
  int err = snd_seq_connect_to(seq, port, client, portNumber);
  snd_midi_event_t* encoder = nullptr;
  if (err >= 0) err = snd_midi_event_new(16, &encoder);
  // A failure after the port exists deletes it, so a failed open does not leave a port behind.
  if (err < 0) {
    snd_seq_delete_simple_port(seq, port);
    result = AlsaOpenError(err);
    return nullptr;
  }
  snd_midi_event_no_status(encoder, 1);
  result = MMSYSERR_NOERROR;
  return std::make_unique<AlsaMidiOut>(port, encoder);
}

}  // namespace platform::mmdetail
