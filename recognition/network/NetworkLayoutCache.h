// The network's weights as laid out for the kernels, kept in a file of the user's cache
// ($XDG_CACHE_HOME/ro-zaru/network-layout-<key>.bin) and mapped read-only by later runs, so that a run starts
// without reading, summing and parsing the model's files and laying their weights out again (most of a
// short run's start).
//
// Each build reads its own copy of the model's files (a build tree's, an installation's), so the file's name
// is keyed by those files and by the layout the build makes of them: builds installed side by side each
// keep their own instead of overwriting one another's at every start. The eight files written last are
// kept, the others removed.
//
// The file is written only for model files found to be the pinned ones, and names them by what the system
// says of them (device, inode, size, modification and change times to the nanosecond): files changed,
// replaced or copied since are other files, and are read and checked again. The file holds the layout's
// version and a checksum of its contents; a file that is cut, damaged, of another version or of other model
// files is not used (and is replaced by the next load that checks the files).
#pragma once

#include <sys/stat.h>

#include <memory>
#include <string>

struct TNetworkWeights;

// The status of the two model files as the cache names them.
struct TNetworkModelFilesStatus {
  struct stat json {}, shard {};
};

// Whether two statuses are of the same unchanged file.
bool SameModelFile(const struct stat& a, const struct stat& b);

// The status of folder's model files; false when either cannot be looked at.
bool ModelFilesStatusOf(const std::string& folder, TNetworkModelFilesStatus& status);

// The folder of the cache files (under $XDG_CACHE_HOME, else ~/.cache).
std::string NetworkLayoutCacheFolder();

// The cache file's path for these model files.
std::string NetworkLayoutCachePath(const TNetworkModelFilesStatus& files);

// Leaves the `keep` cache files written last in the folder and removes the others (no other file).
void PruneNetworkLayoutCaches(const std::string& folder, int keep);

// The weights of the cache when it holds the layout of exactly these files, else null.
std::unique_ptr<TNetworkWeights> ReadNetworkLayoutCache(const TNetworkModelFilesStatus& files);

// Whether the cache holds the layout of these files (without reading its weights).
bool NetworkLayoutCacheHolds(const TNetworkModelFilesStatus& files);

// Keeps the weights laid out from the pinned files of that status; a cache that cannot be written is left
// as it is (the next run reads the model's files).
void WriteNetworkLayoutCache(const TNetworkModelFilesStatus& files, const TNetworkWeights& weights);
