/*
 * Turns glTF JSON into a GltfDocument in one forward pass, without building a tree of the JSON
 * first. Both entry points set up a lexer and hand it to a DocumentReader, whose read() sends
 * top-level members to the reader for their kind; list readers append an entry and fill it as its
 * members come, in whatever order the file has them. Two kinds of trouble are kept apart: broken
 * JSON stops the lexer, while a wrong value is noted in fault_ and passed over. Indices are stored
 * as read, with no check here that what they point to exists.
 */
#include "formats/gltf/GltfDocument.h"

#include <array>
#include <climits>
#include <cmath>
#include <optional>

#include "base/NumberText.h"
#include "base/Text.h"

namespace host {

// Mat2 and Mat3 give 0 rather than 4 and 9, so a caller must take 0 as a type it cannot read, not
// as an empty element. With no default case, a compiler that warns about unhandled enumerators
// points here when a type is added.
int componentsOf(GltfElementType type) {
    switch (type) {
        case GltfElementType::Scalar: return 1;
        case GltfElementType::Vec2: return 2;
        case GltfElementType::Vec3: return 3;
        case GltfElementType::Vec4: return 4;
        case GltfElementType::Mat4: return 16;
        case GltfElementType::Mat2:
        case GltfElementType::Mat3: break;
    }
    return 0;
}

namespace {

struct ElementTypeName {
    std::string_view name;
    GltfElementType type;
};

// Names are compared whole and with their case: "VEC3" is found, "vec3" is not.
constexpr ElementTypeName kElementTypes[] = {
    {"SCALAR", GltfElementType::Scalar}, {"VEC2", GltfElementType::Vec2}, {"VEC3", GltfElementType::Vec3},
    {"VEC4", GltfElementType::Vec4},     {"MAT2", GltfElementType::Mat2}, {"MAT3", GltfElementType::Mat3},
    {"MAT4", GltfElementType::Mat4},
};

// Whole numbers that a double holds exactly: a count written "3.0" is 3.
constexpr double kLargestExactWhole = 9007199254740992.0;  // 2^53

// The major and minor numbers of a version such as "2.0"; none when it is
// not one.
struct Version {
    unsigned long long major = 0;
    unsigned long long minor = 0;
};

// Splits at the first dot: "2.0" gives 2 and 0, while a bare "2" has no dot and gives none.
std::optional<Version> versionOf(std::string_view text) {
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos) return std::nullopt;
    const auto major = parseDigits(text.substr(0, dot));
    const auto minor = parseDigits(text.substr(dot + 1));
    if (!major || !minor) return std::nullopt;
    return Version{*major, *minor};
}

// Reads the document as the lexer pulls it. A value of the wrong kind is
// noted (the first one is the error) and skipped, so that reading goes on
// to the asset's version, which decides first: a glTF 1.0 file, whose
// lists are objects, is refused for its version, not for its lists.
class DocumentReader {
public:
    explicit DocumentReader(JsonLexer& lexer) : lexer_(lexer) {}

    // Errors are weighed in a fixed order: unreadable JSON first, then the version, then the first
    // noted fault. The version can be judged only after the whole walk, since JSON lets the asset
    // come after the lists.
    Result<GltfDocument> read() {
        lexer_.skipByteOrderMark();
        if (lexer_.peek() == JsonKind::Object) {
            members([&](const std::string& key) { topLevelMember(key); });
        } else if (!lexer_.failed()) {
            return fail("not a glTF file: its JSON is not an object");
        }
        // Looks past the closing brace before failed() is asked, so that the lexer's error covers
        // the end of the text as well as the object.
        lexer_.atEnd();
        if (lexer_.failed()) return fail("not a readable glTF file: " + lexer_.error());
        if (Status version = checkVersion(); !version) return version.error();
        if (!fault_.empty()) return fail(fault_);
        // document_ is a member, so without the move the return would copy it. The reader is spent
        // afterwards: one reader serves one read().
        return std::move(document_);
    }

private:
    // Notes the first fault and skips the value it is about.
    void fault(const std::string& what) {
        // The skip must happen even when an earlier fault keeps its place, because the lexer still
        // stands before the unwanted value and the walk would lose step there.
        if (fault_.empty()) fault_ = what;
        lexer_.skipValue();
    }

    // Unlike fault(), this skips nothing: it is called once the object has been read to its end,
    // when the next value belongs to something else.
    void missing(const std::string& where, const char* property) {
        if (fault_.empty()) fault_ = where + " has no " + property;
    }

    // Whether the next value is of that kind; if not, a fault.
    bool expect(JsonKind kind, const std::string& what, const char* shouldBe) {
        // Peeking leaves a matching value for the caller to read. A mismatch has already been
        // skipped when this returns false, so the caller must not skip it again. Invalid means
        // that the JSON itself is broken; nothing is noted then, as read() reports the lexer's
        // error.
        const JsonKind next = lexer_.peek();
        if (next == kind) return true;
        if (next != JsonKind::Invalid) fault(what + " must be " + shouldBe);
        return false;
    }

    // The callback must consume exactly one value per call, by reading or skipping it, or the next
    // nextMember() starts in the wrong place. The key's string is reused from member to member, so
    // a callback must not hold on to a reference to it.
    template <typename Member>
    void members(Member&& member) {
        if (!lexer_.enterObject()) return;
        std::string key;
        for (bool first = true; lexer_.nextMember(first, key);) member(key);
    }

    // The same contract as members(): one value consumed per call. The index counts items from 0,
    // those of the wrong kind included, so error texts give the item's true place in the file.
    template <typename Item>
    void items(Item&& item) {
        if (!lexer_.enterArray()) return;
        std::size_t index = 0;
        for (bool first = true; lexer_.nextItem(first);) item(index++);
    }

    // A list of objects, each read by readOne(index, its name for errors).
    template <typename ReadOne>
    void listOf(const std::string& list, const char* one, ReadOne&& readOne) {
        // An item of the wrong kind adds no entry, which shifts the entries after it against the
        // file's indices. That never reaches a caller: the fault noted for it makes read() return
        // an error instead of the document.
        if (!expect(JsonKind::Array, list, "a list")) return;
        items([&](std::size_t index) {
            const std::string where = std::string(one) + " " + std::to_string(index);
            if (expect(JsonKind::Object, where, "an object")) readOne(where);
        });
    }

    bool readNumber(double& value, const std::string& what) {
        if (!expect(JsonKind::Number, what, "a number")) return false;
        JsonNumber number;
        std::string_view text;
        if (!lexer_.readNumber(number, text)) return false;
        value = number.value;
        return true;
    }

    // Leaves value untouched and returns false unless the number is whole and not negative. "3"
    // and "3.0" both give 3; "2.5" and "-1" are refused.
    bool readWhole(std::uint64_t& value, const std::string& what) {
        if (!expect(JsonKind::Number, what, "a whole number from 0")) return false;
        JsonNumber number;
        std::string_view text;
        if (!lexer_.readNumber(number, text)) return false;
        // A number the lexer read as whole keeps its exact 64-bit magnitude, even above 2^53. One
        // read as a fraction is held to the limit before the cast below, since converting a double
        // outside the integer's range is undefined.
        const bool whole = number.kind == JsonNumber::Kind::Whole && !number.negative;
        const bool integral = number.kind == JsonNumber::Kind::Fraction && number.value >= 0 &&
                              number.value <= kLargestExactWhole && std::floor(number.value) == number.value;
        if (!whole && !integral) {
            // Sets fault_ directly instead of calling fault(): readNumber() has already consumed
            // the number, and another skip would swallow what follows it.
            if (fault_.empty()) fault_ = what + " must be a whole number from 0, not " + visibleText(text, 40);
            return false;
        }
        value = whole ? number.magnitude : static_cast<std::uint64_t>(number.value);
        return true;
    }

    // On failure index keeps what it held, so an optional reference stays at its default. The
    // range test comes before the narrowing: 2147483648 would not fit an int and is refused.
    bool readIndex(int& index, const std::string& what) {
        std::uint64_t value = 0;
        if (!readWhole(value, what)) return false;
        if (value > static_cast<std::uint64_t>(INT_MAX)) {
            if (fault_.empty()) fault_ = what + " " + std::to_string(value) + " is past any list";
            return false;
        }
        index = static_cast<int>(value);
        return true;
    }

    // Appends in file order and keeps duplicates; a joint's place in a skin's list, for one, is
    // what the vertices refer to.
    void readIndices(std::vector<int>& indices, const std::string& what) {
        if (!expect(JsonKind::Array, what, "a list of indices")) return;
        items([&](std::size_t) {
            int index = kNoIndex;
            if (readIndex(index, what + " item")) indices.push_back(index);
        });
    }

    // Up to values.size() numbers; how many the list held (more counts on).
    std::size_t readNumbers(double* values, std::size_t room, const std::string& what) {
        // Items past room are consumed but not stored, so the array cannot overrun, and the count
        // still tells a list of 17 from one of 16. An item that is not a number counts too, but
        // its fault is noted.
        std::size_t count = 0;
        if (!expect(JsonKind::Array, what, "a list of numbers")) return 0;
        items([&](std::size_t) {
            double value = 0;
            if (readNumber(value, what + "'s item") && count < room) values[count] = value;
            ++count;
        });
        return count;
    }

    void readText(std::string& text, const std::string& what) {
        if (expect(JsonKind::String, what, "a text")) lexer_.readString(text);
    }

    // Does its own check because expect() compares with a single kind, and true and false are two.
    // The peeked kind is kept, as it also gives the value once the literal has been read.
    void readBool(bool& value, const std::string& what) {
        const JsonKind next = lexer_.peek();
        if (next != JsonKind::True && next != JsonKind::False) {
            if (next != JsonKind::Invalid) fault(what + " must be true or false");
            return;
        }
        if (lexer_.readLiteral(next)) value = next == JsonKind::True;
    }

    // Whichever branch is taken uses up the member's value; keys with no branch, such as materials
    // or animations, end at the skip. The casts to void let calls that return a bool share a
    // return statement with those that return nothing.
    void topLevelMember(const std::string& key) {
        if (key == "asset") return readAsset();
        if (key == "scene") return static_cast<void>(readIndex(document_.scene, "scene"));
        if (key == "scenes") return listOf("scenes", "scene", [&](const std::string& where) { readScene(where); });
        if (key == "nodes") return listOf("nodes", "node", [&](const std::string& where) { readNode(where); });
        if (key == "meshes") return listOf("meshes", "mesh", [&](const std::string& where) { readMesh(where); });
        if (key == "accessors")
            return listOf("accessors", "accessor", [&](const std::string& where) { readAccessor(where); });
        if (key == "bufferViews")
            return listOf("bufferViews", "buffer view", [&](const std::string& where) { readBufferView(where); });
        if (key == "buffers") return listOf("buffers", "buffer", [&](const std::string& where) { readBuffer(where); });
        if (key == "skins") return listOf("skins", "skin", [&](const std::string& where) { readSkin(where); });
        if (key == "extensionsRequired") return readExtensionsRequired();
        lexer_.skipValue();
    }

    void readAsset() {
        if (!expect(JsonKind::Object, "asset", "an object")) return;
        members([&](const std::string& key) {
            if (key == "version") return readText(document_.version, "asset: version");
            if (key == "minVersion") return readText(document_.minVersion, "asset: minVersion");
            lexer_.skipValue();
        });
    }

    // Only the major number of version counts, so "2.1" passes, as minor versions of glTF stay
    // compatible. minVersion is what a file cannot do without: "2.0" passes there and "2.1" is
    // refused. A version that was not a text was never stored, and gets the first message.
    Status checkVersion() const {
        if (document_.version.empty()) return fail("its asset gives no version: not a glTF 2.0 file");
        const auto version = versionOf(document_.version);
        if (!version || version->major != 2)
            return fail("the file is glTF " + visibleText(document_.version, 20) +
                        ", which this host does not read: it reads glTF 2.0 (convert the file to glTF 2.0 first)");
        if (!document_.minVersion.empty()) {
            const auto needed = versionOf(document_.minVersion);
            if (!needed || needed->major != 2 || needed->minor > 0)
                return fail("the file needs glTF " + visibleText(document_.minVersion, 20) +
                            ", and this host reads glTF 2.0");
        }
        return {};
    }

    void readScene(const std::string& where) {
        // This reference into the list holds because no other scene is added before the function
        // returns. The other readers that keep a reference to their new entry depend on the same
        // rule.
        std::vector<int>& roots = document_.scenes.emplace_back();
        members([&](const std::string& key) {
            if (key == "nodes") return readIndices(roots, where + ": nodes");
            lexer_.skipValue();
        });
    }

    void readNode(const std::string& where) {
        GltfNode& node = document_.nodes.emplace_back();
        std::array<double, 16> matrix{};
        std::array<double, 3> translation{0, 0, 0}, scale{1, 1, 1};
        std::array<double, 4> rotation{0, 0, 0, 1};
        // The counts start as if translation, rotation and scale had been given in full, so absent
        // ones pass the check below with their identity defaults. A list that is given replaces
        // its count: a translation of two numbers leaves 2 and is refused. For the matrix, 0
        // stands for none.
        std::size_t matrixCount = 0, translationCount = 3, rotationCount = 4, scaleCount = 3;
        members([&](const std::string& key) {
            if (key == "name") return readText(node.name, where + ": name");
            if (key == "children") return readIndices(node.children, where + ": children");
            if (key == "mesh") return static_cast<void>(readIndex(node.mesh, where + ": mesh"));
            if (key == "skin") return static_cast<void>(readIndex(node.skin, where + ": skin"));
            if (key == "matrix") return static_cast<void>(matrixCount = readNumbers(matrix.data(), 16, where + ": matrix"));
            if (key == "translation")
                return static_cast<void>(translationCount = readNumbers(translation.data(), 3, where + ": translation"));
            if (key == "rotation")
                return static_cast<void>(rotationCount = readNumbers(rotation.data(), 4, where + ": rotation"));
            if (key == "scale") return static_cast<void>(scaleCount = readNumbers(scale.data(), 3, where + ": scale"));
            lexer_.skipValue();
        });
        // Stops at any earlier fault, even another node's: the numbers may be incomplete, and the
        // assignments below do not test fault_ first, so they would overwrite the error that came
        // first.
        if (!fault_.empty()) return;
        // A full matrix wins over translation, rotation and scale if a node has both. Its values
        // keep the file's order, which in glTF runs column by column.
        if (matrixCount == 16) {
            for (std::size_t i = 0; i < 16; ++i) node.local.m[i] = static_cast<float>(matrix[i]);
        } else if (matrixCount != 0) {
            fault_ = where + ": its matrix has " + std::to_string(matrixCount) + " values, not 16";
            return;
        } else if (translationCount != 3 || rotationCount != 4 || scaleCount != 3) {
            fault_ = where + ": its translation, rotation or scale has the wrong number of values";
            return;
        } else {
            node.local = Matrix4::fromTranslationRotationScale(translation, rotation, scale);
        }
        // Tested after the narrowing to float, because a number can be finite as a double and
        // still too large here: 1e39 passes the lexer, but a float ends near 3.4e38.
        if (!node.local.isFinite()) fault_ = where + ": its transform is not finite";
    }

    void readMesh(const std::string& where) {
        GltfMesh& mesh = document_.meshes.emplace_back();
        bool hasPrimitives = false;
        members([&](const std::string& key) {
            if (key == "name") return readText(mesh.name, where + ": name");
            if (key == "primitives") {
                // Records that the key was there, whatever its value; a value of the wrong kind
                // gets its own fault from listOf().
                hasPrimitives = true;
                return listOf(where + ": primitives", "primitive", [&](const std::string& primitive) {
                    // The names nest, so that an error can say "mesh 2 primitive 0: mode must be a
                    // whole number from 0".
                    readPrimitive(mesh.primitives.emplace_back(), where + " " + primitive);
                });
            }
            lexer_.skipValue();
        });
        if (!hasPrimitives) missing(where, "primitives");
    }

    void readPrimitive(GltfPrimitive& primitive, const std::string& where) {
        bool hasAttributes = false;
        members([&](const std::string& key) {
            if (key == "attributes") {
                hasAttributes = true;
                return readAttributes(primitive, where);
            }
            if (key == "indices") return static_cast<void>(readIndex(primitive.indices, where + ": indices"));
            if (key == "mode") {
                std::uint64_t mode = 0;
                // glTF's modes run from 0 to 6. Larger ones become 7, which keeps them unknown and
                // lets them fit an int: 4 stays 4, while 5000000000 would not survive the cast.
                if (readWhole(mode, where + ": mode")) primitive.mode = mode > 6 ? 7 : static_cast<int>(mode);
                return;
            }
            lexer_.skipValue();
        });
        if (!hasAttributes) missing(where, "attributes");
    }

    // POSITION, COLOR_0 and the JOINTS_n and WEIGHTS_n pairs; the rest
    // (normals, texture coordinates) has no part in a weight display.
    void readAttributes(GltfPrimitive& primitive, const std::string& where) {
        if (!expect(JsonKind::Object, where + ": attributes", "an object")) return;
        members([&](const std::string& name) {
            int* accessor = nullptr;
            if (name == "POSITION") accessor = &primitive.position;
            if (name == "COLOR_0") accessor = &primitive.color;
            for (const std::string_view prefix : {std::string_view("JOINTS_"), std::string_view("WEIGHTS_")}) {
                if (name.compare(0, prefix.size(), prefix) != 0) continue;
                const auto set = parseDigits(std::string_view(name).substr(prefix.size()));
                // The limit is tested before the resize, so a huge number in an attribute's name
                // cannot make the list huge. Leaving the loop here keeps accessor null, and the
                // value is skipped below.
                if (!set || *set >= static_cast<unsigned long long>(kMaxWeightSets)) break;
                // Sets may come in any order and with gaps: number n grows the list to n + 1, and
                // sets not yet named keep their defaults. A JOINTS_n and its WEIGHTS_n land in the
                // same entry, whichever is first. The pointer taken into the list stays good, as
                // nothing resizes it before readIndex() has used it.
                if (primitive.sets.size() <= *set) primitive.sets.resize(static_cast<std::size_t>(*set) + 1);
                GltfWeightSet& pair = primitive.sets[static_cast<std::size_t>(*set)];
                accessor = prefix[0] == 'J' ? &pair.joints : &pair.weights;
            }
            if (!accessor) return static_cast<void>(lexer_.skipValue());
            readIndex(*accessor, where + ": " + visibleText(name, 40));
        });
    }

    void readAccessor(const std::string& where) {
        GltfAccessor& accessor = document_.accessors.emplace_back();
        bool hasComponentType = false, hasCount = false, hasType = false;
        members([&](const std::string& key) {
            if (key == "bufferView") return static_cast<void>(readIndex(accessor.bufferView, where + ": bufferView"));
            if (key == "byteOffset") return static_cast<void>(readWhole(accessor.byteOffset, where + ": byteOffset"));
            if (key == "componentType")
                return static_cast<void>(hasComponentType = readComponentType(accessor.componentType, where));
            if (key == "normalized") return readBool(accessor.normalized, where + ": normalized");
            if (key == "count") return static_cast<void>(hasCount = readWhole(accessor.count, where + ": count"));
            if (key == "type") return static_cast<void>(hasType = readElementType(accessor.type, where));
            if (key == "sparse") return readSparse(accessor, where + "'s sparse");
            lexer_.skipValue();
        });
        // These flags are also false when the property was there but could not be read. missing()
        // then changes nothing, because the failed read has already noted its fault, or the lexer
        // has failed and its error goes first.
        if (!hasComponentType) missing(where, "componentType");
        if (!hasCount) missing(where, "count");
        if (!hasType) missing(where, "type");
    }

    bool readComponentType(int& componentType, const std::string& where) {
        std::uint64_t value = 0;
        if (!readWhole(value, where + ": componentType")) return false;
        // A value too large for an int becomes 0, which is no glTF component type. A bare cast
        // could turn it into a real one: 4294972422 is 2^32 + 5126 and would typically wrap to
        // 5126. Other unknown codes are stored as they are.
        componentType = value > static_cast<std::uint64_t>(INT_MAX) ? 0 : static_cast<int>(value);
        return true;
    }

    bool readElementType(GltfElementType& type, const std::string& where) {
        std::string name;
        if (!expect(JsonKind::String, where + ": type", "a text") || !lexer_.readString(name)) return false;
        for (const ElementTypeName& known : kElementTypes)
            if (name == known.name) {
                type = known.type;
                return true;
            }
        // The name has been consumed by now, so the fault is noted without a skip.
        if (fault_.empty()) fault_ = where + ": type " + quote(name, 40) + " is not a glTF element type";
        return false;
    }

    void readSparse(GltfAccessor& accessor, const std::string& where) {
        if (!expect(JsonKind::Object, where, "an object")) return;
        GltfSparse& sparse = accessor.sparse;
        // Set only once the value is known to be an object, so a sparse of the wrong kind leaves
        // the accessor a plain one.
        accessor.isSparse = true;
        bool hasCount = false, hasIndices = false, hasValues = false;
        members([&](const std::string& key) {
            if (key == "count") return static_cast<void>(hasCount = readWhole(sparse.count, where + ": count"));
            if (key == "indices" && expect(JsonKind::Object, where + ": indices", "an object")) {
                hasIndices = true;
                return members([&](const std::string& part) {
                    if (part == "bufferView") return static_cast<void>(readIndex(sparse.indicesView, where + " indices: bufferView"));
                    if (part == "byteOffset") return static_cast<void>(readWhole(sparse.indicesOffset, where + " indices: byteOffset"));
                    if (part == "componentType") return static_cast<void>(readComponentType(sparse.indicesComponentType, where + " indices"));
                    lexer_.skipValue();
                });
            }
            if (key == "values" && expect(JsonKind::Object, where + ": values", "an object")) {
                hasValues = true;
                return members([&](const std::string& part) {
                    if (part == "bufferView") return static_cast<void>(readIndex(sparse.valuesView, where + " values: bufferView"));
                    if (part == "byteOffset") return static_cast<void>(readWhole(sparse.valuesOffset, where + " values: byteOffset"));
                    lexer_.skipValue();
                });
            }
            // indices or values of the wrong kind also fall through to here, and expect() has
            // already skipped them. A second skip would eat into the next member, so only the
            // other keys are skipped.
            if (key != "indices" && key != "values") lexer_.skipValue();
        });
        if (!hasCount) missing(where, "count");
        if (!hasIndices) missing(where, "indices");
        if (!hasValues) missing(where, "values");
    }

    // Offset and length are not compared with the buffer here: JSON lets the bufferViews come
    // before the buffers, whose sizes may still be unread.
    void readBufferView(const std::string& where) {
        GltfBufferView& view = document_.bufferViews.emplace_back();
        bool hasBuffer = false, hasLength = false;
        members([&](const std::string& key) {
            if (key == "buffer") return static_cast<void>(hasBuffer = readIndex(view.buffer, where + ": buffer"));
            if (key == "byteOffset") return static_cast<void>(readWhole(view.byteOffset, where + ": byteOffset"));
            if (key == "byteLength") return static_cast<void>(hasLength = readWhole(view.byteLength, where + ": byteLength"));
            if (key == "byteStride") return static_cast<void>(readWhole(view.byteStride, where + ": byteStride"));
            lexer_.skipValue();
        });
        if (!hasBuffer) missing(where, "buffer");
        if (!hasLength) missing(where, "byteLength");
    }

    void readBuffer(const std::string& where) {
        GltfBuffer& buffer = document_.buffers.emplace_back();
        bool hasLength = false;
        members([&](const std::string& key) {
            if (key == "byteLength") return static_cast<void>(hasLength = readWhole(buffer.byteLength, where + ": byteLength"));
            if (key == "uri" && expect(JsonKind::String, where + ": uri", "a text")) {
                // hasUri is kept apart from the text because a buffer without a uri means the
                // .glb's binary chunk. The head length goes along so that a data URI, which can be
                // most of the file, need not be held whole in uri.
                buffer.hasUri = lexer_.readLongString(buffer.uri, kUriHeadLength, buffer.uriText);
                return;
            }
            // As in readSparse(), a uri of the wrong kind has been skipped by expect() already.
            if (key != "uri") lexer_.skipValue();
        });
        if (!hasLength) missing(where, "byteLength");
    }

    // Only joints is required; without inverseBindMatrices the skin's index keeps its default, as
    // glTF allows.
    void readSkin(const std::string& where) {
        GltfSkin& skin = document_.skins.emplace_back();
        bool hasJoints = false;
        members([&](const std::string& key) {
            if (key == "joints") {
                hasJoints = true;
                return readIndices(skin.joints, where + ": joints");
            }
            if (key == "inverseBindMatrices")
                return static_cast<void>(readIndex(skin.inverseBindMatrices, where + ": inverseBindMatrices"));
            lexer_.skipValue();
        });
        if (!hasJoints) missing(where, "joints");
    }

    // The names are only collected; whether the host can do without them is not decided in this
    // reader.
    void readExtensionsRequired() {
        if (!expect(JsonKind::Array, "extensionsRequired", "a list of texts")) return;
        items([&](std::size_t) { readText(document_.extensionsRequired.emplace_back(), "extensionsRequired's item"); });
    }

    // Held by reference, so the lexer must outlive the reader; the functions below keep both
    // within one call.
    JsonLexer& lexer_;
    GltfDocument document_;
    // The first wrong value or missing property, empty while there is none. The lexer keeps errors
    // in the JSON itself.
    std::string fault_;
};

}  // namespace

Result<GltfDocument> readGltfDocument(std::string_view json) {
    JsonLexer lexer(json);
    return DocumentReader(lexer).read();
}

// Differs from the overload above only in where the lexer gets its characters, so the same text
// meets the same checks in both.
Result<GltfDocument> readGltfDocument(FileReader& file, ProgressFunction progress) {
    JsonLexer lexer(file, std::move(progress));
    return DocumentReader(lexer).read();
}

}  // namespace host
