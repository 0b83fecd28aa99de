// The FBX files of assimp-testmodels, binary and text, as the host reads
// them, checked against readings made here by other routes: the file's own
// arrays decoded by a minimal scan of its bytes, Assimp's reading (which
// gives every polygon corner a vertex of its own), and the binary and text
// copies of one model.
#include <gtest/gtest.h>
#include <zlib.h>

#include <assimp/Importer.hpp>
#include <assimp/config.h>
#include <assimp/scene.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>

#include "base/FileText.h"
#include "files/SceneFiles.h"
#include "scene/Scene.h"
#include "support/FbxFixtures.h"
#include "support/TestHost.h"

namespace skintest {
namespace {

const std::string kFbx = std::string(ASSIMP_TEST_MODELS) + "/FBX/";

std::unique_ptr<host::Scene> readScene(const std::string& path) {
    auto scene = host::readSceneFile(path);
    if (!scene) {
        ADD_FAILURE() << scene.error().message;
        return nullptr;
    }
    return std::move(scene.value());
}

// Every array stored under a node of that name in a binary FBX file, in
// file order, found by the name's length byte and text and decoded here
// (zlib's uncompress for packed ones), as numbers.
std::vector<std::vector<double>> rawArrays(const std::string& bytes, const std::string& name) {
    std::vector<std::vector<double>> arrays;
    const std::string key = static_cast<char>(name.size()) + name;
    for (std::size_t at = bytes.find(key); at != std::string::npos; at = bytes.find(key, at + 1)) {
        const std::size_t p = at + key.size();
        const char type = bytes[p];
        if ((type != 'd' && type != 'i') || p + 13 > bytes.size()) continue;
        std::uint32_t count, encoding, stored;
        std::memcpy(&count, bytes.data() + p + 1, 4);
        std::memcpy(&encoding, bytes.data() + p + 5, 4);
        std::memcpy(&stored, bytes.data() + p + 9, 4);
        const std::size_t size = count * std::size_t{type == 'd' ? 8u : 4u};
        std::string data = bytes.substr(p + 13, stored);
        if (encoding == 1) {
            std::string inflated(size, '\0');
            uLongf length = static_cast<uLongf>(size);
            EXPECT_EQ(uncompress(reinterpret_cast<Bytef*>(inflated.data()), &length,
                                 reinterpret_cast<const Bytef*>(data.data()), static_cast<uLong>(data.size())),
                      Z_OK);
            data = inflated;
        }
        std::vector<double> values(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            if (type == 'd') {
                std::memcpy(&values[i], data.data() + 8 * i, 8);
            } else {
                std::int32_t v;
                std::memcpy(&v, data.data() + 4 * i, 4);
                values[i] = v;
            }
        }
        arrays.push_back(std::move(values));
    }
    return arrays;
}

struct SkinnedFile {
    std::string name;
    int controlPoints;  // as the file says, and as a rigger's tool shows
    std::size_t influences;
};

TEST(FbxRealAssetTest, SkinnedFilesKeepTheirControlPointsAndStoredWeights) {
    for (const SkinnedFile& file : {SkinnedFile{"huesitos.fbx", 62, 9}, SkinnedFile{"animation_with_skeleton.fbx", 1058, 14}}) {
        SCOPED_TRACE(file.name);
        const std::string bytes = host::readFileText(kFbx + file.name).value();
        auto scene = readScene(kFbx + file.name);
        ASSERT_TRUE(scene);
        const host::SkinCluster& cluster = *scene->find("skinCluster1").value()->asSkinCluster();
        EXPECT_FALSE(scene->find("skinCluster2").ok());
        const host::Mesh& mesh = cluster.geometry()->mesh();
        ASSERT_EQ(mesh.vertexCount(), file.controlPoints);

        // The points and polygons the file stores, in its order.
        const std::vector<double> points = rawArrays(bytes, "Vertices").at(0);
        ASSERT_EQ(points.size(), static_cast<std::size_t>(file.controlPoints) * 3);
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            ASSERT_EQ(mesh.points()[v].x, static_cast<float>(points[3 * v])) << v;
            ASSERT_EQ(mesh.points()[v].y, static_cast<float>(points[3 * v + 1])) << v;
            ASSERT_EQ(mesh.points()[v].z, static_cast<float>(points[3 * v + 2])) << v;
        }
        std::vector<std::vector<int>> polygons(1);
        const std::vector<double> corners = rawArrays(bytes, "PolygonVertexIndex").at(0);
        for (double corner : corners) {
            const int i = static_cast<int>(corner);
            polygons.back().push_back(i < 0 ? -i - 1 : i);
            if (i < 0) polygons.emplace_back();
        }
        polygons.pop_back();
        EXPECT_EQ(facesOf(mesh), polygons);

        // Each cluster's Indexes and Weights, in the order the clusters are
        // stored; clusters without weights store neither.
        const auto indexes = rawArrays(bytes, "Indexes");
        const auto weights = rawArrays(bytes, "Weights");
        ASSERT_EQ(indexes.size(), weights.size());
        ASSERT_EQ(cluster.influences().size(), file.influences);
        std::size_t next = 0, entries = 0;
        for (std::size_t i = 0; i < cluster.influences().size(); ++i) {
            EXPECT_EQ(cluster.influences()[i]->typeName(), "joint");
            std::map<int, float> stored;
            for (int v = 0; v < mesh.vertexCount(); ++v)
                if (const float w = cluster.weights().weight(v, static_cast<int>(i)); w != 0.0f) stored[v] = w;
            if (stored.empty()) continue;
            ASSERT_LT(next, indexes.size());
            std::map<int, float> expected;
            for (std::size_t k = 0; k < indexes[next].size(); ++k)
                if (weights[next][k] != 0.0) expected[static_cast<int>(indexes[next][k])] = static_cast<float>(weights[next][k]);
            EXPECT_EQ(stored, expected) << "influence " << i << " " << cluster.influences()[i]->name();
            entries += expected.size();
            ++next;
        }
        EXPECT_EQ(next, indexes.size());
        EXPECT_EQ(cluster.weights().entryCount(), entries);
    }
}

// Assimp's reading: a vertex for every polygon corner, placed in the world.
struct AssimpCorners {
    std::vector<aiVector3D> world;                    // per corner
    std::map<std::string, std::map<unsigned, float>> bones;  // bone -> corner -> weight
};

// The node at that path ("|top|child") with one mesh, and its placement in
// the world below Assimp's own root (which is no node of the host's scene).
const aiNode* findMeshNode(const aiNode& root, const std::string& path, aiMatrix4x4& world) {
    const aiNode* node = &root;
    world = aiMatrix4x4();
    for (std::size_t at = 1; at <= path.size();) {
        const std::size_t end = std::min(path.find('|', at), path.size());
        const std::string name = path.substr(at, end - at);
        const aiNode* next = nullptr;
        for (unsigned c = 0; c < node->mNumChildren && !next; ++c)
            if (name == node->mChildren[c]->mName.C_Str()) next = node->mChildren[c];
        if (!next) return nullptr;
        node = next;
        world = world * node->mTransformation;
        at = end + 1;
    }
    return node->mNumMeshes == 1 ? node : nullptr;
}

bool assimpCorners(const aiScene& scene, const std::string& path, AssimpCorners& corners) {
    aiMatrix4x4 world;
    const aiNode* node = findMeshNode(*scene.mRootNode, path, world);
    if (!node) return false;
    const aiMesh& mesh = *scene.mMeshes[node->mMeshes[0]];
    for (unsigned v = 0; v < mesh.mNumVertices; ++v) corners.world.push_back(world * mesh.mVertices[v]);
    for (unsigned b = 0; b < mesh.mNumBones; ++b)
        for (unsigned w = 0; w < mesh.mBones[b]->mNumWeights; ++w)
            corners.bones[mesh.mBones[b]->mName.C_Str()][mesh.mBones[b]->mWeights[w].mVertexId] =
                mesh.mBones[b]->mWeights[w].mWeight;
    return true;
}

// Every mesh of a file, as the host and Assimp read it: Assimp's corner k
// is the host's control point at face corner k, at the same place in the
// world (so transforms, pivots and geometric transforms agree), with the
// same weights.
void expectCornersAsAssimpReadsThem(const std::string& path) {
    auto scene = readScene(path);
    ASSERT_TRUE(scene);
    Assimp::Importer importer;
    importer.SetPropertyBool(AI_CONFIG_IMPORT_REMOVE_EMPTY_BONES, false);
    importer.SetPropertyBool(AI_CONFIG_IMPORT_FBX_PRESERVE_PIVOTS, false);
    const aiScene* reference = importer.ReadFile(path, 0);
    ASSERT_TRUE(reference) << importer.GetErrorString();
    for (const auto& node : scene->nodes()) {
        const host::MeshShape* shape = node->asMesh();
        if (!shape) continue;
        SCOPED_TRACE(shape->name());
        AssimpCorners corners;
        ASSERT_TRUE(assimpCorners(*reference, shape->parent()->fullPathName(), corners)) << "Assimp has no such node";
        const host::Mesh& mesh = shape->mesh();
        ASSERT_EQ(corners.world.size(), mesh.faceVertices().size());
        const host::Matrix4 world = shape->worldMatrix();
        for (std::size_t k = 0; k < corners.world.size(); ++k) {
            const host::Point3 p = world.transformPoint(mesh.points()[mesh.faceVertices()[k]]);
            const float tolerance = 1e-4f * (1 + std::abs(corners.world[k].x) + std::abs(corners.world[k].y) +
                                             std::abs(corners.world[k].z));
            ASSERT_NEAR(p.x, corners.world[k].x, tolerance) << "corner " << k;
            ASSERT_NEAR(p.y, corners.world[k].y, tolerance) << "corner " << k;
            ASSERT_NEAR(p.z, corners.world[k].z, tolerance) << "corner " << k;
        }
        for (const auto& other : scene->nodes()) {
            const host::SkinCluster* cluster = other->asSkinCluster();
            if (!cluster || cluster->geometry() != shape) continue;
            for (std::size_t i = 0; i < cluster->influences().size(); ++i) {
                const auto& bone = corners.bones[cluster->influences()[i]->name()];
                for (std::size_t k = 0; k < corners.world.size(); ++k) {
                    const auto it = bone.find(static_cast<unsigned>(k));
                    EXPECT_EQ(cluster->weights().weight(mesh.faceVertices()[k], static_cast<int>(i)),
                              it == bone.end() ? 0.0f : it->second)
                        << "corner " << k << ", influence " << cluster->influences()[i]->name();
                }
            }
        }
    }
}

// Files whose nodes all have names (Assimp names unnamed ones its own way).
TEST(FbxRealAssetTest, EveryCornerMatchesAssimpsReading) {
    const char* files[] = {"huesitos.fbx", "animation_with_skeleton.fbx", "box.fbx", "phong_cube.fbx", "spider.fbx",
                           "global_settings.fbx", "boxWithCompressedCTypeArray.FBX", "cubes_with_names.fbx",
                           "cubes_with_mirroring_and_pivot.fbx", "close_to_identity_transforms.fbx",
                           "maxPbrMaterial_metalRough.fbx", "embedded_ascii/box.FBX", "box_orphant_embedded_texture.fbx",
                           "maxPbrMaterial_specGloss.fbx", "boxWithUncompressedCTypeArray.FBX",
                           "embedded_ascii/box_embedded_texture_fragmented.fbx"};
    for (const char* file : files) {
        SCOPED_TRACE(file);
        expectCornersAsAssimpReadsThem(kFbx + file);
    }
}

// The tests' own rig, in the layouts of other writers that Assimp reads
// too (it refuses big-endian files, zero end offsets and FBX 6), read by
// both: the check of those fixtures from outside.
TEST(FbxRealAssetTest, TheTestsRigAsAssimpReadsIt) {
    const std::string folder = scratchFolder("FbxRigForAssimp-" + std::to_string(std::random_device{}()));
    std::vector<fbxwrite::Node> binary = fbxfixture::rigNodes(false), text = fbxfixture::rigNodes(true);
    // Assimp makes the prop's two-corner line a line of its own; the host
    // has no lines: the prop keeps its quad only.
    for (auto* nodes : {&binary, &text})
        for (fbxwrite::Node& object : (*nodes)[3].children)
            if (object.name == "Geometry" && object.values[0].integer == 302)
                for (fbxwrite::Node& list : object.children)
                    if (list.name == "PolygonVertexIndex") list.values[0].integers = {0, 1, 2, ~3};
    const struct {
        const char* name;
        std::string content;
    } files[] = {
        {"compressed.fbx", fbxwrite::binaryFbx(binary, {7400, true})},
        {"wide.fbx", fbxwrite::binaryFbx(binary, {7500, false})},
        {"text.fbx", fbxwrite::textFbx(text)},
        {"leading-commas.fbx", fbxwrite::textFbx(text, {false, true})},
    };
    for (const auto& file : files) {
        SCOPED_TRACE(file.name);
        const std::string path = folder + "/" + file.name;
        std::ofstream(path, std::ios::binary) << file.content;
        expectCornersAsAssimpReadsThem(path);
    }
    std::filesystem::remove_all(folder);
}

// What a real file's clusters say, read from its bytes: each Transform
// differs, so none is the mesh's world matrix at bind, but TransformLink *
// Transform is one matrix for every cluster, the mesh's world in Assimp's
// reading: Transform holds the mesh in its bone's space. The skins put the
// mesh where its model does, so the host reads it with no note; where the
// file's bones have moved since bind, it says so.
TEST(FbxRealAssetTest, ClustersHoldTheMeshInTheirBonesSpace) {
    const std::string bytes = host::readFileText(kFbx + "huesitos.fbx").value();
    const auto transforms = rawArrays(bytes, "Transform");
    const auto links = rawArrays(bytes, "TransformLink");
    ASSERT_EQ(transforms.size(), 9u);
    ASSERT_EQ(links.size(), 9u);
    Assimp::Importer importer;
    const aiScene* reference = importer.ReadFile(kFbx + "huesitos.fbx", 0);
    ASSERT_TRUE(reference) << importer.GetErrorString();
    aiMatrix4x4 mesh;
    ASSERT_TRUE(findMeshNode(*reference->mRootNode, "|Cylinder", mesh));
    bool transformsDiffer = false;
    for (std::size_t c = 0; c < transforms.size(); ++c) {
        SCOPED_TRACE("cluster " + std::to_string(c));
        ASSERT_EQ(transforms[c].size(), 16u);
        ASSERT_EQ(links[c].size(), 16u);
        transformsDiffer = transformsDiffer || transforms[c] != transforms[0];
        // Column by column: element (r, k) at [k * 4 + r].
        for (int r = 0; r < 4; ++r)
            for (int k = 0; k < 4; ++k) {
                double product = 0;
                for (int i = 0; i < 4; ++i) product += links[c][i * 4 + r] * transforms[c][k * 4 + i];
                EXPECT_NEAR(product, mesh[r][k], 1e-3 * (1 + std::abs(mesh[r][k]))) << r << ", " << k;
            }
    }
    EXPECT_TRUE(transformsDiffer);

    auto scene = readScene(kFbx + "huesitos.fbx");
    ASSERT_TRUE(scene);
    EXPECT_EQ(scene->takeNotes(), std::vector<std::string>{});
    auto posed = readScene(kFbx + "animation_with_skeleton.fbx");
    ASSERT_TRUE(posed);
    const std::vector<std::string> notes = posed->takeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes[0].find(": its skin's joints put it in different places (the file's pose is not its bind pose)"),
              std::string::npos)
        << notes[0];
}

TEST(FbxRealAssetTest, BinaryAndTextCopiesOfOneModelReadAlike) {
    auto binary = readScene(kFbx + "boxWithUncompressedCTypeArray.FBX");
    auto compressed = readScene(kFbx + "boxWithCompressedCTypeArray.FBX");
    auto text = readScene(kFbx + "embedded_ascii/box_embedded_texture_fragmented.fbx");
    ASSERT_TRUE(binary && compressed && text);
    for (const host::Scene* other : {compressed.get(), text.get()}) {
        const host::Mesh& a = binary->find("BoxShape").value()->asMesh()->mesh();
        const host::Mesh& b = other->find("BoxShape").value()->asMesh()->mesh();
        ASSERT_EQ(a.vertexCount(), 8);
        ASSERT_EQ(b.vertexCount(), 8);
        for (int v = 0; v < 8; ++v) {
            EXPECT_EQ(a.points()[v].x, b.points()[v].x);
            EXPECT_EQ(a.points()[v].y, b.points()[v].y);
            EXPECT_EQ(a.points()[v].z, b.points()[v].z);
        }
        EXPECT_EQ(facesOf(a), facesOf(b));
    }
}

TEST(FbxRealAssetTest, ADamagedHeaderIsNamed) {
    auto scene = host::readSceneFile(kFbx + "transparentTest.fbx");
    ASSERT_FALSE(scene.ok());
    EXPECT_EQ(scene.error().message, kFbx + "transparentTest.fbx: not a binary FBX file (its first bytes are not the FBX magic)");
}

}  // namespace
}  // namespace skintest
