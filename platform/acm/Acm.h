// The Audio Compression Manager, as far as the WAV reader uses it: a codec is chosen by the format tag of a
// WAV format block and decodes blocks of its data to 8- or 16-bit PCM at the same rate and channel count.
// The calls, flags, result codes and the byte accounting of the stream header follow the platform's own
// API, with one difference: a source format is passed as the bytes of the file's format block together
// with their count, so that a codec never reads more of the block than the file holds (the extra-size
// field inside the block is bounded by that count).
#pragma once

#include <cstdint>

using MMRESULT = uint32_t;

inline constexpr MMRESULT MMSYSERR_NOERROR = 0;
inline constexpr MMRESULT MMSYSERR_ERROR = 1;
inline constexpr MMRESULT MMSYSERR_INVALHANDLE = 5;
inline constexpr MMRESULT MMSYSERR_NOMEM = 7;
inline constexpr MMRESULT MMSYSERR_INVALFLAG = 10;
inline constexpr MMRESULT MMSYSERR_INVALPARAM = 11;
inline constexpr MMRESULT ACMERR_NOTPOSSIBLE = 512;
inline constexpr MMRESULT ACMERR_BUSY = 513;
inline constexpr MMRESULT ACMERR_UNPREPARED = 514;

inline constexpr uint32_t ACM_FORMATSUGGESTF_WFORMATTAG = 0x00010000;
inline constexpr uint32_t ACM_FORMATSUGGESTF_NCHANNELS = 0x00020000;
inline constexpr uint32_t ACM_FORMATSUGGESTF_NSAMPLESPERSEC = 0x00040000;
inline constexpr uint32_t ACM_FORMATSUGGESTF_WBITSPERSAMPLE = 0x00080000;

inline constexpr uint32_t ACM_STREAMOPENF_QUERY = 0x00000001;
inline constexpr uint32_t ACM_STREAMOPENF_ASYNC = 0x00000002;
inline constexpr uint32_t ACM_STREAMOPENF_NONREALTIME = 0x00000004;

inline constexpr uint32_t ACM_STREAMSIZEF_SOURCE = 0x00000000;
inline constexpr uint32_t ACM_STREAMSIZEF_DESTINATION = 0x00000001;

inline constexpr uint32_t ACM_STREAMCONVERTF_BLOCKALIGN = 0x00000004;
inline constexpr uint32_t ACM_STREAMCONVERTF_START = 0x00000010;
inline constexpr uint32_t ACM_STREAMCONVERTF_END = 0x00000020;

inline constexpr uint32_t ACMSTREAMHEADER_STATUSF_DONE = 0x00010000;
inline constexpr uint32_t ACMSTREAMHEADER_STATUSF_PREPARED = 0x00020000;
inline constexpr uint32_t ACMSTREAMHEADER_STATUSF_INQUEUE = 0x00100000;

inline constexpr uint16_t WAVE_FORMAT_PCM = 1;

// The fields of a WAV format block. In a file (and in the blocks passed to these calls) they are stored
// little-endian in this order in 18 bytes, followed by cbSize bytes of codec data.
struct WAVEFORMATEX {
  uint16_t wFormatTag = 0;
  uint16_t nChannels = 0;
  uint32_t nSamplesPerSec = 0;
  uint32_t nAvgBytesPerSec = 0;
  uint16_t nBlockAlign = 0;
  uint16_t wBitsPerSample = 0;
  uint16_t cbSize = 0;
};

inline constexpr uint32_t kWaveFormatBytes = 18;

// The fields of the first 18 bytes of a stored block (size must be at least 16; cbSize reads as 0 below 18).
WAVEFORMATEX ParseWaveFormat(const uint8_t* block, uint32_t size);

struct AcmStream;
using HACMSTREAM = AcmStream*;
using HACMDRIVER = void*;

// The header of one conversion: the caller's source and destination buffers and what a conversion used.
struct ACMSTREAMHEADER {
  uint32_t cbStruct = sizeof(ACMSTREAMHEADER);
  uint32_t fdwStatus = 0;
  uintptr_t dwUser = 0;
  uint8_t* pbSrc = nullptr;
  uint32_t cbSrcLength = 0;
  uint32_t cbSrcLengthUsed = 0;
  uintptr_t dwSrcUser = 0;
  uint8_t* pbDst = nullptr;
  uint32_t cbDstLength = 0;
  uint32_t cbDstLengthUsed = 0;
  uintptr_t dwDstUser = 0;
  // Recorded by acmStreamPrepareHeader: the buffers and lengths a conversion may use.
  uint8_t* preparedSrc = nullptr;
  uint32_t preparedSrcLength = 0;
  uint8_t* preparedDst = nullptr;
  uint32_t preparedDstLength = 0;
};

// Fills the fields of target that flags do not fix with a PCM format the codec for `source` can deliver:
// the same rate and channel count, 16 bits (8 for 8-bit sources). ACMERR_NOTPOSSIBLE when no codec fits.
MMRESULT acmFormatSuggest(HACMDRIVER driver, const uint8_t* source, uint32_t sourceSize, WAVEFORMATEX* target,
                          uint32_t flags);

// Opens a conversion from `source` to the PCM format `target`; with ACM_STREAMOPENF_QUERY only answers
// whether it exists (stream may then be null).
MMRESULT acmStreamOpen(HACMSTREAM* stream, HACMDRIVER driver, const uint8_t* source, uint32_t sourceSize,
                       const WAVEFORMATEX* target, void* filter, uintptr_t callback, uintptr_t instance,
                       uint32_t flags);

// ACM_STREAMSIZEF_SOURCE: destination bytes enough for `input` source bytes; ACM_STREAMSIZEF_DESTINATION:
// source bytes that yield at most `input` destination bytes.
MMRESULT acmStreamSize(HACMSTREAM stream, uint32_t input, uint32_t* output, uint32_t flags);

MMRESULT acmStreamPrepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);
MMRESULT acmStreamUnprepareHeader(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);

// Decodes from pbSrc (cbSrcLength bytes) into pbDst (up to cbDstLength bytes) and reports cbSrcLengthUsed
// and cbDstLengthUsed. With ACM_STREAMCONVERTF_BLOCKALIGN only whole blocks are consumed; START forgets
// the codec's state; END drains what the codec still holds. Output that does not fit is kept for the next
// conversion. When memory runs out it answers MMSYSERR_NOMEM; the stream can then only be reset or closed.
MMRESULT acmStreamConvert(HACMSTREAM stream, ACMSTREAMHEADER* header, uint32_t flags);

MMRESULT acmStreamReset(HACMSTREAM stream, uint32_t flags);
MMRESULT acmStreamClose(HACMSTREAM stream, uint32_t flags);
