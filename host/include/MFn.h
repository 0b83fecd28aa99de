#pragma once
// Type codes reported by MObject::apiType().

struct MFn {
    enum Type {
        kInvalid = 0,          // the null object; as an iterator filter: every node
        kDependencyNode = 1,   // a plain dependency node
        kTransform = 2,
        kJoint = 3,
        kMesh = 4,
        kMeshVertComponent = 5,
        kPlugin = 6,
        kSkinClusterFilter = 671,  // fixed by API 201000; plug-ins compare against it
    };
};
