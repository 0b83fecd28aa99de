/*
 * Writes a scene as JSON text straight to an output. writeSceneJson first maps each node to its
 * position in the scene, because nodes refer to one another by that number, then lets NodeWriter
 * write them one by one. NodeWriter decides which members a node gets; JsonWriter handles commas,
 * indentation and escaping. JsonWriter checks no call order: a begin needs its matching end, key
 * comes before a member's value, and item before each value of a multi-line list. The string and
 * file versions run the same code over other outputs.
 */
#include "formats/json/SceneJsonWriter.h"

#include <unordered_map>
#include <vector>

#include "base/FileText.h"
#include "base/TextOutput.h"
#include "scene/Scene.h"

namespace host {

namespace {

// JSON written as it goes, indented by tabs: objects and lists of lists a
// member or an item per line, a list of numbers on one line ("row"), so that
// a point, a face or a weight takes one line; a list or object without
// items stays on its line ([], {}).
class JsonWriter {
public:
    explicit JsonWriter(TextOutput& out) : out_(out) {}

    void beginObject() { open('{'); }
    void endObject() { close('}'); }
    void beginArray() { open('['); }
    void endArray() { close(']'); }

    // Calls item itself, so a caller must not; the value has to follow directly, on the same line.
    void key(std::string_view name) {
        item();
        text(name);
        out_.write(": ");
    }
    // Starts the next item of the list or object that is open.
    void item() {
        // Something must be open, or first_ has no back(). The depth is the number of open
        // brackets: a node in the "nodes" list has two around it, so it starts after two tabs.
        if (!first_.back()) out_.put(',');
        first_.back() = false;
        newLine(first_.size());
    }

    // A list of numbers on one line: beginRow, then rowItem before each.
    void beginRow() {
        // A row is not pushed on first_ and has just the one flag, so rows cannot be nested and
        // their items go through rowItem, not item.
        out_.put('[');
        rowFirst_ = true;
    }
    void rowItem() {
        if (!rowFirst_) out_.write(", ");
        rowFirst_ = false;
    }
    void endRow() { out_.put(']'); }

    void integer(long long value) { out_.writeInteger(value); }
    // The shortest text that reads back as the same float.
    void number(float value) { out_.writeFloat(value); }

    // Names come from files and users: bytes that are not UTF-8 become
    // U+FFFD rather than fail the save.
    void text(std::string_view value) {
        out_.put('"');
        for (std::size_t i = 0; i < value.size();) {
            const auto c = static_cast<unsigned char>(value[i]);
            if (c >= 0x80) {
                // After a bad byte only that byte is skipped, so the next one is judged afresh: C3
                // 41 gives U+FFFD and then a plain A.
                const std::size_t length = utf8Length(value, i);
                if (length)
                    out_.write(value.substr(i, length));
                else
                    out_.write("\xEF\xBF\xBD");
                i += length ? length : 1;
                continue;
            }
            escape(static_cast<char>(c));
            ++i;
        }
        out_.put('"');
    }

private:
    void open(char bracket) {
        out_.put(bracket);
        first_.push_back(true);
    }
    void close(char bracket) {
        // The flag is still true if item was never called, and then the bracket follows its opener
        // directly. The pop comes before the new line so that the closing bracket lines up with
        // the line that opened it.
        const bool empty = first_.back();
        first_.pop_back();
        if (!empty) newLine(first_.size());
        out_.put(bracket);
    }
    void newLine(std::size_t depth) {
        out_.put('\n');
        for (std::size_t d = 0; d < depth; ++d) out_.put('\t');
    }

    void escape(char c) {
        switch (c) {
            case '"': out_.write("\\\""); return;
            case '\\': out_.write("\\\\"); return;
            case '\b': out_.write("\\b"); return;
            case '\f': out_.write("\\f"); return;
            case '\n': out_.write("\\n"); return;
            case '\r': out_.write("\\r"); return;
            case '\t': out_.write("\\t"); return;
            default: break;
        }
        if (static_cast<unsigned char>(c) >= 0x20) return out_.put(c);
        static const char kHex[] = "0123456789abcdef";
        out_.write("\\u00");
        out_.put(kHex[(c >> 4) & 0xF]);
        out_.put(kHex[c & 0xF]);
    }

    // The length of the well-formed UTF-8 sequence at value[i], or 0.
    static std::size_t utf8Length(std::string_view value, std::size_t i) {
        const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(value[i + k]); };
        const unsigned char lead = byte(0);
        const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
        // Refuses stray continuation bytes, the leads C0 and C1, which could only start overlong
        // forms, and leads past F4. The size test must come before the loop, which reads the
        // following bytes.
        if (lead < 0xC2 || lead > 0xF4 || i + length > value.size()) return 0;
        for (std::size_t k = 1; k < length; ++k)
            if ((byte(k) & 0xC0) != 0x80) return 0;
        // The second byte has a narrower range after four leads: E0 and F0 would otherwise allow
        // overlong forms, ED surrogates (ED A0 80 would be U+D800), and F4 values above U+10FFFF.
        if ((lead == 0xE0 && byte(1) < 0xA0) || (lead == 0xED && byte(1) > 0x9F) || (lead == 0xF0 && byte(1) < 0x90) ||
            (lead == 0xF4 && byte(1) > 0x8F))
            return 0;
        return length;
    }

    TextOutput& out_;
    // One flag for each open object or list, innermost last: true until its first item is written.
    std::vector<bool> first_;
    bool rowFirst_ = true;
};

// A node's members, in the order of their names (as the format's files
// have always listed them).
class NodeWriter {
public:
    // Both arguments are kept as references and must outlive the writer.
    NodeWriter(JsonWriter& json, const std::unordered_map<const Node*, std::size_t>& indexOf)
        : json_(json), indexOf_(indexOf) {}

    void write(const Node& node) {
        const DagNode* dag = node.asDag();
        const MeshShape* shape = node.asMesh();
        const SkinCluster* cluster = node.asSkinCluster();
        if (cluster && !cluster->geometry()) cluster = nullptr;
        json_.beginObject();
        if (shape) colours(shape->mesh());
        if (shape) faces(shape->mesh());
        if (cluster) {
            json_.key("geometry");
            json_.integer(index(cluster->geometry()));
            json_.key("influences");
            json_.beginRow();
            for (const DagNode* influence : cluster->influences()) {
                json_.rowItem();
                json_.integer(index(influence));
            }
            json_.endRow();
        }
        // Identity is left out; on reading, SceneJsonBuilder sets a local matrix only where the
        // member is present.
        if (dag && !dag->localMatrix().isIdentity()) {
            json_.key("matrix");
            json_.beginRow();
            for (float v : dag->localMatrix().m) {
                json_.rowItem();
                json_.number(v);
            }
            json_.endRow();
        }
        json_.key("name");
        json_.text(node.name());
        // A root gets no "parent". SceneJsonBuilder accepts only a parent index below the node's
        // own, so reading back relies on the scene listing parents before their children.
        if (dag && dag->parent()) {
            json_.key("parent");
            json_.integer(index(dag->parent()));
        }
        if (shape) points(shape->mesh());
        json_.key("type");
        json_.text(node.typeName());
        if (cluster) weights(cluster->weights());
        json_.endObject();
    }

private:
    // at() throws for a node that is not in the map, so parents, influences and a cluster's mesh
    // must belong to the scene being written.
    long long index(const Node* node) const { return static_cast<long long>(indexOf_.at(node)); }

    void numbers(std::initializer_list<float> values) {
        json_.item();
        json_.beginRow();
        for (float v : values) {
            json_.rowItem();
            json_.number(v);
        }
        json_.endRow();
    }

    void colours(const Mesh& mesh) {
        json_.key("colors");
        json_.beginArray();
        for (int v = 0; v < mesh.vertexCount(); ++v) {
            // Uncoloured vertices are skipped, which is why each row starts with its vertex
            // number: if only vertex 5 is coloured, opaque red, the list holds the single row [5,
            // 1, 0, 0, 1].
            if (!mesh.hasColor(v)) continue;
            const MColor& c = mesh.color(v);
            json_.item();
            json_.beginRow();
            json_.rowItem();
            json_.integer(v);
            for (float channel : {c.r, c.g, c.b, c.a}) {
                json_.rowItem();
                json_.number(channel);
            }
            json_.endRow();
        }
        json_.endArray();
    }

    void faces(const Mesh& mesh) {
        json_.key("faces");
        json_.beginArray();
        const std::vector<int>& corners = mesh.faceVertices();
        for (int f = 0; f < mesh.faceCount(); ++f) {
            json_.item();
            json_.beginRow();
            // Corners of all faces lie in one array. With a quad followed by a triangle, face 1
            // starts at 4 and takes corners 4 to 6.
            for (int c = mesh.faceStart(f), end = c + mesh.faceSize(f); c < end; ++c) {
                json_.rowItem();
                json_.integer(corners[static_cast<std::size_t>(c)]);
            }
            json_.endRow();
        }
        json_.endArray();
    }

    void points(const Mesh& mesh) {
        json_.key("points");
        json_.beginArray();
        for (const Point3& p : mesh.points()) numbers({p.x, p.y, p.z});
        json_.endArray();
    }

    void weights(const SkinWeights& weights) {
        json_.key("weights");
        json_.beginArray();
        // Entries of vertex v run from rowStarts[v] up to, not including, rowStarts[v + 1]. With
        // starts 0, 2, 3, vertex 0 has entries 0 and 1 and vertex 1 has entry 2; a vertex whose
        // two starts are equal writes nothing.
        const std::uint32_t* rowStarts = weights.rowStarts().data();
        for (int v = 0; v < weights.vertexCount(); ++v)
            for (std::uint32_t i = rowStarts[v]; i < rowStarts[v + 1]; ++i) {
                json_.item();
                json_.beginRow();
                json_.rowItem();
                json_.integer(v);
                json_.rowItem();
                json_.integer(weights.rowInfluences()[i]);
                json_.rowItem();
                json_.number(weights.rowWeights()[i]);
                json_.endRow();
            }
        json_.endArray();
    }

    JsonWriter& json_;
    const std::unordered_map<const Node*, std::size_t>& indexOf_;
};

}  // namespace

void writeSceneJson(const Scene& scene, TextOutput& out) {
    std::unordered_map<const Node*, std::size_t> indexOf;
    // These numbers must match the order of the loop over scene.nodes() below, since a reader
    // counts nodes by their place in the list.
    for (std::size_t i = 0; i < scene.size(); ++i) indexOf[&scene.node(i)] = i;

    JsonWriter json(out);
    NodeWriter node(json, indexOf);
    json.beginObject();
    json.key("nodes");
    json.beginArray();
    for (const auto& each : scene.nodes()) {
        json.item();
        node.write(*each);
    }
    json.endArray();
    const Point3& up = scene.upDirection();
    // The direction 0, 1, 0 is what SceneJsonReader starts from, so it needs no member.
    if (up.x != 0 || up.y != 1 || up.z != 0) {
        json.key("up");
        json.beginRow();
        for (float v : {up.x, up.y, up.z}) {
            json.rowItem();
            json.number(v);
        }
        json.endRow();
    }
    json.endObject();
    out.put('\n');
}

std::string writeSceneJson(const Scene& scene) {
    std::string text;
    {
        // The inner block ends the output's life before text is returned.
        StringOutput out(text);
        writeSceneJson(scene, out);
    }
    return text;
}

Status saveSceneJson(const Scene& scene, const std::string& path) {
    return writeFileWith(path, [&](TextOutput& out) {
        writeSceneJson(scene, out);
        return Status();
    });
}

}  // namespace host
