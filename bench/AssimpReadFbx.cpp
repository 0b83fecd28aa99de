// assimpReadFbx FILE: reads a file with Assimp's importer and no
// post-processing, then ends: Assimp's read alone, timed as a whole process
// by scripts/bench beside skinhost's. Prints the meshes' vertex count so
// that a run that read nothing shows. Exit status 1 when Assimp refuses it.
#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>

#include <cstdio>
#include <string>

#include "BenchCommandLine.h"

int main(int argc, char** argv) {
    std::string path;
    CLI::App app{"Reads a file with Assimp's importer and no post-processing, and prints its meshes' vertex count.",
                 "assimpReadFbx"};
    app.add_option("FILE", path, "the file to read")->required();
    if (const auto exitStatus = bench::parseCommandLine(app, argc, argv)) return *exitStatus;
    Assimp::Importer importer;
    const aiScene* scene = importer.ReadFile(path, 0);
    if (!scene) {
        std::fprintf(stderr, "assimpReadFbx: %s\n", importer.GetErrorString());
        return 1;
    }
    unsigned long vertices = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) vertices += scene->mMeshes[m]->mNumVertices;
    std::printf("%u meshes, %lu vertices\n", scene->mNumMeshes, vertices);
    return 0;
}
