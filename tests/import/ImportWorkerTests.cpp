// Assimp's formats as a user meets them through the import worker: a file
// that crashes, hangs or exhausts the reader costs one clear error and
// leaves the scene as it was; a worker that lies is caught; the files a
// scene refers to are read only inside its folder; and the long tail of
// Assimp's formats comes in as the files hold it.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>

#include "base/AddressSanitizer.h"
#include "base/FileText.h"
#include "files/SceneFiles.h"
#include "formats/assimp/WorkerSceneReader.h"
#include "formats/json/SceneJsonWriter.h"
#include "scene/Scene.h"
#include "support/TestHost.h"
#include "worker/FolderFileSystem.h"
#include "worker/MemoryBudget.h"

namespace skintest {
namespace {

const std::string kModels = ASSIMP_TEST_MODELS;
const std::string kHostile = HOSTILE_FILES;
const std::string kArm = EXAMPLES_FOLDER "/arm.json";

std::string writeFile(const std::string& path, const std::string& content) {
    std::ofstream(path, std::ios::binary) << content;
    return path;
}

// A worker that is a shell script: for the host, one that lies.
std::string fakeWorker(const std::string& folder, const std::string& name, const std::string& script) {
    const std::string path = writeFile(folder + "/" + name, "#!/bin/sh\n" + script + "\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

struct HostileFile {
    HostileFile(std::string what_, std::string path_, std::string error_, double timeout_ = 60, std::string worker_ = {},
                std::uint64_t memory_ = 0)
        : what(std::move(what_)), path(std::move(path_)), error(std::move(error_)), timeout(timeout_),
          worker(std::move(worker_)), memory(memory_) {}
    std::string what;
    std::string path;
    std::string error;  // after "Error: "
    double timeout;
    std::string worker;  // empty: the real one
    std::uint64_t memory;
};

// Each in a session with a scene: one error naming the file, the scene as
// it was, and the session able to read a good file after it.
void expectRefusedInASession(const HostileFile& row) {
    SCOPED_TRACE(row.what);
    TestHost host;
    host.useLimbScene();
    host::ImportLimits& limits = host.host().state().importLimits();
    limits.timeoutSeconds = row.timeout;
    limits.workerPath = row.worker;
    limits.memoryBytes = row.memory;
    const std::string before = host::writeSceneJson(host.scene());
    const Outcome outcome = host.run("import " + row.path);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.err.rfind("Error: " + row.error, 0), 0u) << outcome.err;
    EXPECT_NE(outcome.err.find(row.path), std::string::npos) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << "one error: " << outcome.err;
    EXPECT_EQ(host::writeSceneJson(host.scene()), before) << "the scene is as it was";
    limits = host::ImportLimits();
    host.must("import " + kArm);
}

TEST(ImportWorkerTest, AReaderThatCrashesHangsOrExhaustsMemoryCostsOneError) {
    const HostileFile rows[] = {
        {"a DirectX skin weight on a vertex that does not exist", kHostile + "/weight-past-the-vertices.x",
         "the reader crashed on '" + kHostile + "/weight-past-the-vertices.x' ("},
        {"an MD5 triangle past the vertices", kHostile + "/triangle-past-the-vertices.md5mesh",
         "the reader crashed on '" + kHostile + "/triangle-past-the-vertices.md5mesh' ("},
        {"an SMD nodes section without its end", kHostile + "/endless-nodes.smd",
         "the reader took longer than 1 s on '" + kHostile + "/endless-nodes.smd'", 1},
        {"an SMD node index of four billion", kHostile + "/huge-node-index.smd",
         "the reader needed more than 256 MB of memory on '" + kHostile + "/huge-node-index.smd'"},
        {"absurd OFF counts", kModels + "/invalid/OutOfMemory.off",
         "the reader needed more than 256 MB of memory on '" + kModels + "/invalid/OutOfMemory.off'"},
    };
    for (const HostileFile& row : rows) expectRefusedInASession(row);
}

TEST(ImportWorkerTest, AWorkerThatLiesOrIsMissingIsCaught) {
    const std::string folder = scratchFolder("LyingWorkers");
    const std::string scene = kModels + "/OBJ/box.obj";
    const std::string quoted = "'" + scene + "'";
    const HostileFile rows[] = {
        {"an answer that is none", scene, "the reader gave a malformed answer on " + quoted +
                                              ": a record does not start with the transfer magic word",
         60, fakeWorker(folder, "garbage", "echo 'no scene here, but a long enough line'")},
        {"no answer at all", scene, "the reader gave a malformed answer on " + quoted + ": it ends before its last record",
         60, fakeWorker(folder, "silent", "exit 0")},
        {"a record past the memory limit", scene, "the reader gave a malformed answer on " + quoted +
                                                      ": a record announces 1099511627776 bytes, but at most",
         60, fakeWorker(folder, "boastful", R"(printf 'SKTR\001\000\003\000\000\000\000\000\000\001\000\000'; yes)"),
         64u << 20},
        {"bytes after the last record", scene, "the reader gave a malformed answer on " + quoted +
                                                  ": bytes follow the last record",
         60, fakeWorker(folder, "talkative", R"(printf 'SKTR\001\000\002\000\001\000\000\000\000\000\000\000x'; yes)")},
        {"an exit status of its own", scene, "the reader failed on " + quoted + " (exit status 9)", 60,
         fakeWorker(folder, "failing", "exit 9")},
        {"killed by a signal", scene, "the reader crashed on " + quoted + " (signal 9)", 60,
         fakeWorker(folder, "killed", "kill -KILL $$")},
        {"processor time", scene, "the reader used more than 2 s of processor time on " + quoted, 1,
         fakeWorker(folder, "spinning", "kill -XCPU $$")},
        {"no worker", scene, "the reader could not start for " + quoted + ": cannot start '/nowhere/skinhost-import'", 60,
         "/nowhere/skinhost-import"},
    };
    for (const HostileFile& row : rows) expectRefusedInASession(row);
}

TEST(ImportWorkerTest, LeavesNoChildAndNoDescriptorBehind) {
    const auto descriptors = [] {
        return std::distance(std::filesystem::directory_iterator("/proc/self/fd"), std::filesystem::directory_iterator());
    };
    const auto before = descriptors();
    host::ImportLimits limits;
    limits.timeoutSeconds = 0.2;
    for (const std::string& file : {kModels + "/OBJ/box.obj", kHostile + "/weight-past-the-vertices.x",
                                    kHostile + "/endless-nodes.smd", kHostile + "/huge-node-index.smd"})
        (void)host::readSceneFile(file, {}, limits);
    EXPECT_EQ(descriptors(), before);
    int status = 0;
    EXPECT_EQ(::waitpid(-1, &status, WNOHANG), -1) << "a worker was left unreaped";
    EXPECT_EQ(errno, ECHILD);
}

TEST(ImportWorkerTest, MemoryFitsTheFiles) {
    constexpr std::uint64_t kMB = std::uint64_t{1} << 20;
    const struct Row {
        std::uint64_t fileBytes;
        std::uint64_t memory;
    } rows[] = {
        {0, 256 * kMB},
        {213, 256 * kMB},
        {4 * kMB, 256 * kMB},
        {5 * kMB, 320 * kMB},
        {50 * kMB, 3200 * kMB},
        {64 * kMB, 4096 * kMB},
        {1ull << 40, 4096 * kMB},
        {UINT64_MAX, 4096 * kMB},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.fileBytes);
        EXPECT_EQ(host::ImportLimits::memoryFor(row.fileBytes), row.memory);
    }
}

// The worker's soft address-space limit after Assimp has opened paths
// through its file system, in a child process that starts with soft and
// hard as its limits (and a budget for the scene file alone).
std::uint64_t memoryAfterOpening(const std::string& scene, const std::vector<std::string>& paths, std::uint64_t soft,
                                 std::uint64_t hard) {
    int report[2];
    if (::pipe(report) != 0) return 0;
    const pid_t child = ::fork();
    if (child == 0) {
        const rlimit start{soft, hard};
        std::uint64_t limit = 0;
        if (::setrlimit(RLIMIT_AS, &start) == 0) {
            host::MemoryBudget budget(std::filesystem::file_size(scene));
            host::FolderFileSystem files(scene, [&](std::uint64_t bytes) { budget.addReferencedFile(bytes); });
            for (const std::string& path : paths)
                if (Assimp::IOStream* stream = files.Open(path.c_str(), "rb")) files.Close(stream);
            rlimit now{};
            if (::getrlimit(RLIMIT_AS, &now) == 0) limit = now.rlim_cur;
        }
        [[maybe_unused]] const ssize_t written = ::write(report[1], &limit, sizeof limit);
        ::_exit(0);
    }
    ::close(report[1]);
    std::uint64_t limit = 0;
    if (::read(report[0], &limit, sizeof limit) != sizeof limit) limit = 0;
    ::close(report[0]);
    ::waitpid(child, nullptr, 0);
    return limit;
}

// The host starts the worker with what the scene file earns; each file the
// scene refers to raises that, once opened, to what all of them earn, once
// however often and by whatever name it is opened, never past the hard
// limit, and never a fixed limit.
TEST(ImportWorkerTest, EachFileTheSceneRefersToRaisesTheWorkersMemoryOnce) {
    if (host::kAddressSanitized) GTEST_SKIP() << "a sanitized worker runs under no address-space limit";
    const std::string folder = scratchFolder("ReferenceBudget");
    const std::string scene = writeFile(folder + "/scene.obj", "mtllib ten.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    constexpr std::uint64_t kMB = std::uint64_t{1} << 20;
    for (const auto& [name, size] : {std::pair{"ten.mtl", 10 * kMB}, std::pair{"forty.mtl", 40 * kMB}}) {
        writeFile(folder + "/" + name, "");
        std::filesystem::resize_file(folder + "/" + name, size);  // sparse: its size, no disk
    }
    std::filesystem::create_symlink("ten.mtl", folder + "/also-ten.mtl");
    const std::uint64_t sceneBytes = std::filesystem::file_size(scene);
    const std::uint64_t start = host::ImportLimits::memoryFor(sceneBytes);
    const std::uint64_t most = host::ImportLimits::kMostMemoryBytes;
    rlimit current{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &current), 0);
    const std::string ten = folder + "/ten.mtl", forty = folder + "/forty.mtl", also = folder + "/also-ten.mtl";
    const struct Row {
        const char* what;
        std::vector<std::string> opened;
        std::uint64_t soft, hard, expected;
    } rows[] = {
        {"the scene file alone", {scene, scene}, start, most, start},
        {"a file of 10 MB", {ten}, start, most, host::ImportLimits::memoryFor(sceneBytes + 10 * kMB)},
        {"the same file again and by a link", {ten, ten, also}, start, most,
         host::ImportLimits::memoryFor(sceneBytes + 10 * kMB)},
        {"two files", {ten, forty}, start, most, host::ImportLimits::memoryFor(sceneBytes + 50 * kMB)},
        {"past the hard limit", {ten, forty}, start, 1024 * kMB, 1024 * kMB},
        {"a fixed limit", {ten, forty}, 512 * kMB, 512 * kMB, 512 * kMB},
        {"a file that is not there", {folder + "/missing.mtl"}, start, most, start},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::uint64_t hard = std::min<std::uint64_t>(row.hard, current.rlim_max);
        EXPECT_EQ(memoryAfterOpening(scene, row.opened, std::min(row.soft, hard), hard), std::min(row.expected, hard));
    }
}

TEST(ImportWorkerTest, ReferencedFilesAreReadOnlyInsideTheScenesFolder) {
    const std::string top = scratchFolder("Confined");
    const std::string folder = top + "/scene";
    std::filesystem::create_directories(folder + "/sub");
    const std::string material = "newmtl red\nKd 1 0 0\n";
    writeFile(top + "/outside.mtl", material);
    writeFile(folder + "/inside.mtl", material);
    std::filesystem::create_symlink("../outside.mtl", folder + "/link.mtl");
    ASSERT_EQ(::mkfifo((folder + "/fifo.mtl").c_str(), 0600), 0);
    const auto objReferring = [&](const std::string& name, const std::string& reference) {
        return writeFile(folder + "/" + name + ".obj",
                         "mtllib " + reference + "\nusemtl red\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
    };
    struct Row {
        std::string what;
        std::string path;
        std::string error;  // empty: read
    } rows[] = {
        {"a file beside it", objReferring("inside", "inside.mtl"), ""},
        {"out by ..", objReferring("up", "../outside.mtl"), "../outside.mtl', which is outside the folder of the file"},
        {"out by a link", objReferring("link", "link.mtl"), "link.mtl', which is outside the folder of the file"},
        {"a FIFO", objReferring("fifo", "fifo.mtl"), "fifo.mtl', which is not a regular file"},
        {"a folder", objReferring("folder", "sub"), "sub', which is not a regular file"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto scene = host::readSceneFile(row.path);
        if (row.error.empty()) {
            EXPECT_TRUE(scene.ok()) << scene.error().message;
            continue;
        }
        ASSERT_FALSE(scene.ok());
        EXPECT_EQ(scene.error().message.rfind(row.path + ": cannot read the file: it refers to '", 0), 0u)
            << scene.error().message;
        EXPECT_NE(scene.error().message.find(row.error), std::string::npos) << scene.error().message;
    }
}

TEST(ImportWorkerTest, FilesThatAreNoSceneOrHoldNoFacesSaySo) {
    const std::string folder = scratchFolder("NoScenes");
    const std::string picture = kModels + "/ReferenceImages/MappingModes/cylindrical.png";
    struct Row {
        std::string what;
        std::string path;
        std::string error;  // after the path
    } rows[] = {
        {"a picture", picture, ": not a format the host can read"},
        {"a picture named .obj", writeFile(folder + "/picture.obj", host::readFileText(picture).value()),
         ": not a format the host can read"},
        {"a material library", kModels + "/OBJ/empty_mat.mtl", ": not a format the host can read"},
        {"a broken OBJ file keeps Assimp's word", kModels + "/invalid/malformed.obj",
         ": cannot read the file: OBJ: Invalid face index."},
        {"lines only", kModels + "/OBJ/testline.obj", ": no faces in the file, only lines or points"},
        {"points only", kModels + "/PLY/points.ply", ": no faces in the file, only lines or points"},
        {"cameras only", kModels + "/Collada/cameras.dae", ": no mesh in the file (is it a scene file?)"},
        {"lights only", kModels + "/Collada/lights.dae", ": no mesh in the file (is it a scene file?)"},
        {"an ASE file in UTF-16", kModels + "/ASE/ThreeCubesGreen_UTF16LE.ASE", ": no mesh in the file (is it a scene file?)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        auto scene = host::readSceneFile(row.path);
        ASSERT_FALSE(scene.ok());
        EXPECT_EQ(scene.error().message, row.path + row.error);
    }
}

TEST(ImportWorkerTest, LinesAndPointsBesideFacesAreLeftOutWithANote) {
    const std::string path = writeFile(scratchFolder("Lines") + "/mixed.obj",
                                       "v 0 0 0\nv 1 0 0\nv 0 1 0\nv 2 2 2\nf 1 2 3\nl 3 4\nl 1 4\np 4\n");
    TestHost host;
    const Outcome outcome = host.run("import " + path);
    ASSERT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.err, "Warning: " + path + ": left out 3 line and point primitives (only faces are read)\n");
    int faces = 0;
    for (const auto& node : host.scene().nodes())
        if (const host::MeshShape* shape = node->asMesh()) faces += shape->mesh().faceCount();
    EXPECT_EQ(faces, 1);
}

TEST(ImportWorkerTest, ASkeletonWithoutAMeshBringsItsJointsAndNoDrawnMesh) {
    struct Row {
        std::string path;
        std::string joint;  // a path that must be a joint
        std::size_t joints;
    } rows[] = {
        {kModels + "/BVH/01_01.bvh", "|Hips|LHipJoint|LeftUpLeg", 31 + 7},  // its joints and end sites
        {kModels + "/CSM/ThomasFechten.csm", "|LFHD", 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        TestHost host;
        const Outcome outcome = host.run("import " + row.path);
        ASSERT_TRUE(outcome.ok) << outcome.err;
        EXPECT_EQ(outcome.err, "Warning: " + row.path + ": it has a skeleton and no mesh\n");
        std::size_t joints = 0;
        for (const auto& node : host.scene().nodes()) {
            EXPECT_FALSE(node->asMesh()) << "Assimp's drawing of the skeleton came in: " << node->name();
            EXPECT_FALSE(node->asSkinCluster()) << node->name();
            joints += node->typeName() == "joint" ? 1 : 0;
        }
        if (row.joints) {
            EXPECT_EQ(joints, row.joints);
        }
        auto joint = host.scene().find(row.joint);
        ASSERT_TRUE(joint.ok()) << joint.error().message;
        EXPECT_EQ(joint.value()->typeName(), "joint");
    }
}

// A skinned mesh stands where its bones put it (bone world times offset
// matrix), not where its node would: BCN_Epileptic's three meshes sit under
// nodes that turn them (y and z swapped) and lift the head away, while the
// bones place every vertex as stored. Through the worker, as skinhost
// reads it: the figure stands along y, the head on the torso, the torso on
// the legs.
TEST(ImportWorkerTest, SkinnedMeshesStandWhereTheirBonesPutThem) {
    TestHost host;
    const Outcome outcome = host.run("import " + kModels + "/X/BCN_Epileptic.X");
    ASSERT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.err, "") << "each skin's bones agree";
    struct Box {
        host::Point3 low{1e9f, 1e9f, 1e9f}, high{-1e9f, -1e9f, -1e9f};
    };
    std::map<std::string, Box> boxes;
    const host::Matrix4 identity;
    for (const char* name : {"TorsoShape", "HeadShape", "LegsShape"}) {
        SCOPED_TRACE(name);
        auto found = host.scene().find(name);
        ASSERT_TRUE(found.ok()) << found.error().message;
        const host::MeshShape& shape = *found.value()->asMesh();
        EXPECT_FALSE(shape.parent()->localMatrix().isIdentity()) << "the node keeps the file's transform";
        const host::Matrix4 world = shape.worldMatrix();
        for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(world.m[i], identity.m[i], 1e-5f) << "element " << i;
        Box& box = boxes[name];
        for (const host::Point3& p : shape.mesh().points()) {
            const host::Point3 q = world.transformPoint(p);
            box.low = {std::min(box.low.x, q.x), std::min(box.low.y, q.y), std::min(box.low.z, q.z)};
            box.high = {std::max(box.high.x, q.x), std::max(box.high.y, q.y), std::max(box.high.z, q.z)};
        }
    }
    const auto overlap = [](const Box& a, const Box& b) {
        return a.low.x <= b.high.x && b.low.x <= a.high.x && a.low.y <= b.high.y && b.low.y <= a.high.y &&
               a.low.z <= b.high.z && b.low.z <= a.high.z;
    };
    const Box &torso = boxes["TorsoShape"], &head = boxes["HeadShape"], &legs = boxes["LegsShape"];
    EXPECT_TRUE(overlap(head, torso)) << "the head sits on the torso";
    EXPECT_TRUE(overlap(legs, torso)) << "the torso on the legs";
    EXPECT_GT(head.low.y, legs.high.y) << "head up, feet down";
    const float height = head.high.y - legs.low.y;
    EXPECT_GT(height, 2 * (std::max(torso.high.x, legs.high.x) - std::min(torso.low.x, legs.low.x)));
    EXPECT_GT(height, 2 * (std::max(torso.high.z, legs.high.z) - std::min(torso.low.z, legs.low.z)));
}

// anim_test.x's two bones that have frames stand a few degrees from where
// their offset matrices bind the cylinder (its other two bones name no
// frame and place nothing): no one placement shows that pose, so the mesh
// stays where its frame puts it, with a note.
TEST(ImportWorkerTest, AMeshWhoseBonesMovedSinceBindStaysAsStored) {
    const std::string path = kModels + "/X/anim_test.x";
    TestHost host;
    const Outcome outcome = host.run("import " + path);
    ASSERT_TRUE(outcome.ok) << outcome.err;
    EXPECT_EQ(outcome.err, "Warning: " + path + ": the mesh of node 'pCylinder1': its skin's joints put it in different "
                           "places (the file's pose is not its bind pose); it is drawn as stored, not posed\n");
    EXPECT_TRUE(host.scene().find("pCylinder1Shape").value()->asDag()->localMatrix().isIdentity());
}

TEST(ImportWorkerTest, TheSceneStandsTheWayTheFileSaysIsUp) {
    const std::string folder = scratchFolder("UpAxis");
    // FBX says it in its settings, which Assimp hands on.
    const std::string fbx = writeFile(folder + "/z-up.fbx", R"(; FBX 7.4.0 project file
FBXHeaderExtension:  {
	FBXHeaderVersion: 1003
	FBXVersion: 7400
}
GlobalSettings:  {
	Version: 1000
	Properties70:  {
		P: "UpAxis", "int", "Integer", "",2
		P: "UpAxisSign", "int", "Integer", "",1
	}
}
Objects:  {
	Geometry: 100, "Geometry::tri", "Mesh" {
		Vertices: *9 {
			a: 0,0,0,1,0,0,0,0,1
		}
		PolygonVertexIndex: *3 {
			a: 0,1,-3
		}
	}
	Model: 200, "Model::tri", "Mesh" {
	}
}
Connections:  {
	C: "OO",100,200
	C: "OO",200,0
}
)");
    // Collada too, but Assimp turns a Z-up file to Y-up at its root: the
    // triangle's tip, up along Z in the file, comes out up along Y.
    const std::string dae = writeFile(folder + "/z-up.dae", R"(<?xml version="1.0"?>
<COLLADA xmlns="http://www.collada.org/2005/11/COLLADASchema" version="1.4.1">
  <asset><up_axis>Z_UP</up_axis></asset>
  <library_geometries><geometry id="tri"><mesh>
    <source id="p"><float_array id="pa" count="9">0 0 0 1 0 0 0 0 1</float_array>
      <technique_common><accessor source="#pa" count="3" stride="3">
        <param name="X" type="float"/><param name="Y" type="float"/><param name="Z" type="float"/>
      </accessor></technique_common></source>
    <vertices id="v"><input semantic="POSITION" source="#p"/></vertices>
    <triangles count="1"><input semantic="VERTEX" source="#v" offset="0"/><p>0 1 2</p></triangles>
  </mesh></geometry></library_geometries>
  <library_visual_scenes><visual_scene id="s"><node id="tri" name="tri">
    <instance_geometry url="#tri"/></node></visual_scene></library_visual_scenes>
  <scene><instance_visual_scene url="#s"/></scene>
</COLLADA>)");
    auto zUp = host::readSceneFile(fbx);
    ASSERT_TRUE(zUp.ok()) << zUp.error().message;
    EXPECT_EQ(zUp.value()->upDirection().z, 1.0f);
    EXPECT_EQ(zUp.value()->upDirection().y, 0.0f);

    auto turned = host::readSceneFile(dae);
    ASSERT_TRUE(turned.ok()) << turned.error().message;
    EXPECT_EQ(turned.value()->upDirection().y, 1.0f);
    const host::MeshShape* shape = turned.value()->find("triShape").value()->asMesh();
    const host::Point3 tip = shape->worldMatrix().transformPoint(shape->mesh().points()[2]);
    EXPECT_NEAR(tip.y, 1.0f, 1e-6f);
    EXPECT_NEAR(tip.z, 0.0f, 1e-6f);
}

}  // namespace
}  // namespace skintest
