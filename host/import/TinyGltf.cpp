// tinygltf's implementation, built into this library rather than taken from
// libtinygltf.so: Assimp's Draco library exports tinygltf symbols of its own
// (another version, without file access), and whichever of the two loads
// first would serve both. Built here, hidden, ours cannot be swapped. Images
// are neither decoded nor read: a weight display has no use for textures.
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
