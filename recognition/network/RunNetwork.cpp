#include "recognition/network/RunNetwork.h"

#include "recognition/network/NetworkModel.h"

int NetworkFrameCount(long long samples) { return samples <= 0 ? 0 : static_cast<int>(samples / kNetworkFrameHop + 1); }

int NetworkWindowCount(long long samples) {
  return (NetworkFrameCount(samples) + kNetworkKeptFrames - 1) / kNetworkKeptFrames;
}
