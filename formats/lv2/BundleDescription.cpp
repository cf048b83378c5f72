// Writes the bundle's description (manifest.ttl, OrvoWarmDial.ttl and
// presets.ttl) at build time from the parameter model, the port table and the
// factory programs, so that what hosts read never drifts from what the
// binary does.
//
//   warmdial-lv2-ttl OUTPUT_FOLDER BINARY_NAME
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "formats/lv2/Lv2Ports.h"
#include "core/FactoryPrograms.h"
#include "core/ParameterTable.h"
#include "core/Identity.h"

namespace {

// Each of the three files is parsed on its own, so each writer puts this whole block first. A
// short name used in any writer must be declared here, or that file no longer parses.
constexpr const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix foaf: <http://xmlns.com/foaf/0.1/> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pprops: <http://lv2plug.in/ns/ext/port-props#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix units: <http://lv2plug.in/ns/extensions/units#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix xsd: <http://www.w3.org/2001/XMLSchema#> .\n\n";

// Without a fragment this is the plugin's own URI. A fragment brings its own '#' and goes in
// unescaped, so it may hold only characters that a Turtle IRI allows.
std::string uri(const std::string& fragment = "") { return std::string("<") + lv2::kPluginUri + fragment + ">"; }

// The shortest decimal that reads back as exactly this float, always with a
// point or an exponent so that Turtle reads a number with a fraction.
std::string number(float value) {
    char text[32];
    // Nine significant digits are enough to tell any two floats apart, so a finite value always
    // finds its match. 0.25 fails as "0.2" and stops at "0.25".
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(value));
        // The comparison has to be made in float: 0.1f widened to double is 0.10000000149, which
        // "0.1" read as a double would not equal. Both calls follow the C locale, so a locale with
        // a decimal comma would put commas into the Turtle.
        if (std::strtof(text, nullptr) == value) break;
    }
    std::string result = text;
    // 12 comes out of the loop as "12" and becomes "12.0"; 10 already matches at one digit as
    // "1e+01" and stays so.
    if (result.find_first_of(".e") == std::string::npos) result += ".0";
    return result;
}

// Only the quote and the backslash are escaped. The text must not be null and must stay on one
// line, because a Turtle string in single double quotes cannot hold a raw line break.
std::string quoted(const char* text) {
    std::string result = "\"";
    for (const char* c = text; *c; ++c) {
        if (*c == '"' || *c == '\\') result += '\\';
        result += *c;
    }
    return result + "\"";
}

float programValue(const core::FactoryProgram& program, std::int32_t parameter) {
    // The factory programs leave the reserved values as a new program has them: 0.
    return core::parameterAt(parameter)->isReserved() ? 0.0f : program.value(parameter);
}

// The number is the position in the factory table, so reordering the programs changes which preset
// a URI kept by a host refers to.
std::string presetUri(int program) { return uri("#program" + std::to_string(program)); }

// Writes the bracketed port node alone; the caller adds the comma or the full stop. The side
// serves twice: a left input gets the symbol in_left and the designation pg:left.
void writeAudioPort(std::ostream& out, std::uint32_t index, bool input, bool left) {
    const char* side = left ? "left" : "right";
    out << "    [\n        a lv2:AudioPort , " << (input ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
        << "        lv2:index " << index << " ;\n"
        << "        lv2:symbol \"" << (input ? "in_" : "out_") << side << "\" ;\n"
        << "        lv2:name \"" << (input ? "In " : "Out ") << (left ? "L" : "R") << "\" ;\n"
        << "        pg:group " << uri(input ? "#in" : "#out") << " ;\n"
        << "        lv2:designation pg:" << side << "\n    ]";
}

void writeControlPort(std::ostream& out, const lv2::ControlPort& port) {
    const core::Parameter& facts = port.facts();
    // The default passes through the same conversion as the preset values, so both are on the
    // port's scale.
    const float defaultValue = lv2::portValueFor(port, facts.defaultValue);
    out << "    [\n        a lv2:InputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << port.port << " ;\n"
        << "        lv2:symbol \"" << facts.symbol << "\" ;\n"
        << "        lv2:name " << quoted(facts.name) << " ;\n"
        << "        lv2:default " << number(defaultValue) << " ;\n"
        << "        lv2:minimum 0.0 ;\n"
        << "        lv2:maximum " << number(facts.maximum) << " ;\n";
    if (std::strcmp(facts.unit, "dB") == 0) out << "        units:unit units:db ;\n";
    if (facts.display == core::DisplayKind::choice) {
        // A choice is stored as its position: three texts give the points 0.0, 1.0 and 2.0.
        // Reordering the texts therefore changes what a saved port value means.
        out << "        lv2:portProperty lv2:integer , lv2:enumeration ;\n";
        for (std::size_t position = 0; position < facts.texts.size(); ++position)
            out << "        lv2:scalePoint [ rdfs:label " << quoted(facts.texts[position]) << " ; rdf:value "
                << number(static_cast<float>(position)) << " ] ;\n";
    } else {
        // A hint for the host's own controls: the positions of the editor's knob.
        out << "        pprops:rangeSteps " << facts.positions() << " ;\n";
    }
    // The last property still ends in a semicolon, which Turtle accepts before a closing bracket,
    // so the optional lines above need no separator logic.
    out << "    ]";
}

void writePlugin(std::ostream& out, const std::string& binary) {
    out << kPrefixes;
    out << uri("#in") << "\n    a pg:StereoGroup , pg:InputGroup ;\n    lv2:symbol \"in\" ;\n"
        << "    rdfs:label \"Input\" .\n\n";
    out << uri("#out") << "\n    a pg:StereoGroup , pg:OutputGroup ;\n    lv2:symbol \"out\" ;\n"
        << "    rdfs:label \"Output\" ;\n    pg:source " << uri("#in") << " .\n\n";
    out << uri("#project") << "\n    a doap:Project ;\n    doap:name " << quoted(core::kEffectName) << " ;\n"
        << "    doap:maintainer [ foaf:name \"Orvo-sound\" ; foaf:homepage <http://" << core::kVendorString
        << "/> ] .\n\n";
    // The keys of the state, which the presets use too.
    out << "<" << lv2::kProgramNameKey << ">\n    a rdf:Property ;\n    rdfs:label \"program name\" ;\n"
        << "    rdfs:range atom:String .\n\n";
    // Declares the same keys that writePresets uses, both taken from reservedValueKey.
    for (std::int32_t parameter : lv2::kReservedParameters)
        out << "<" << lv2::reservedValueKey(parameter) << ">\n    a rdf:Property ;\n"
            << "    rdfs:label \"reserved value " << parameter << "\" ;\n    rdfs:range atom:Float .\n\n";
    // This statement stays open past the end of the call: lv2:port takes one comma-separated list
    // of nodes, ended only by the full stop after the gain reduction port. Anything written in
    // between must be a port node.
    out << uri() << "\n    a lv2:Plugin , lv2:CompressorPlugin ;\n"
        << "    doap:name " << quoted(core::kEffectName) << " ;\n"
        << "    rdfs:comment " << quoted(core::kProductString) << " ;\n"
        << "    lv2:project " << uri("#project") << " ;\n"
        << "    lv2:minorVersion 0 ;\n    lv2:microVersion " << core::kVendorVersion << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable , urid:map ;\n"
        << "    lv2:extensionData state:interface ;\n"
        << "    pg:mainInput " << uri("#in") << " ;\n    pg:mainOutput " << uri("#out") << " ;\n"
        << "    ui:ui " << uri("#ui") << " ;\n"
        << "    lv2:port\n";
    writeAudioPort(out, lv2::kInputLeft, true, true);
    out << " ,\n";
    writeAudioPort(out, lv2::kInputRight, true, false);
    out << " ,\n";
    writeAudioPort(out, lv2::kOutputLeft, false, true);
    out << " ,\n";
    writeAudioPort(out, lv2::kOutputRight, false, false);
    // The comma can come before each node because the audio ports have already opened the list.
    for (const lv2::ControlPort& port : lv2::kControlPorts) {
        out << " ,\n";
        writeControlPort(out, port);
    }
    out << " ,\n    [\n        a lv2:OutputPort , lv2:ControlPort ;\n"
        << "        lv2:index " << lv2::kGainReductionPort << " ;\n"
        << "        lv2:symbol \"gain_reduction\" ;\n"
        << "        lv2:name \"Gain Reduction\" ;\n"
        << "        lv2:default 0.0 ;\n        lv2:minimum 0.0 ;\n"
        << "        lv2:maximum " << number(lv2::kGainReductionMaximumDb) << " ;\n"
        << "        units:unit units:db\n    ] .\n\n";

    // A host lacking either required feature must not load this editor, while the optional ones
    // may be absent. The binary is a relative reference, resolved against the bundle's folder.
    out << uri("#ui") << "\n    a ui:X11UI ;\n"
        << "    ui:binary <" << binary << "> ;\n"
        << "    lv2:requiredFeature <http://lv2plug.in/ns/ext/instance-access> , ui:idleInterface ;\n"
        << "    lv2:optionalFeature ui:parent , ui:resize , ui:touch , ui:noUserResize ;\n"
        << "    lv2:extensionData ui:idleInterface .\n";
}

// Hosts read the manifest first to discover the bundle, then follow seeAlso for the rest. The file
// names here must therefore match those main writes.
void writeManifest(std::ostream& out, const std::string& binary) {
    out << kPrefixes;
    out << uri() << "\n    a lv2:Plugin ;\n    lv2:binary <" << binary << "> ;\n"
        << "    rdfs:seeAlso <OrvoWarmDial.ttl> .\n\n";
    out << uri("#ui") << "\n    a ui:X11UI ;\n    ui:binary <" << binary << "> ;\n"
        << "    rdfs:seeAlso <OrvoWarmDial.ttl> .\n";
    // Starts at 1, so program 0 gets no preset. writePresets must cover the same range, or the
    // manifest would announce presets that have no content.
    for (int program = 1; program < core::kNumPrograms; ++program)
        out << "\n" << presetUri(program) << "\n    a pset:Preset ;\n    lv2:appliesTo " << uri() << " ;\n"
            << "    rdfs:label " << quoted(core::kFactoryPrograms[static_cast<std::size_t>(program)].name)
            << " ;\n    rdfs:seeAlso <presets.ttl> .\n";
}

void writePresets(std::ostream& out) {
    out << kPrefixes;
    for (int program = 1; program < core::kNumPrograms; ++program) {
        const core::FactoryProgram& values = core::kFactoryPrograms[static_cast<std::size_t>(program)];
        out << presetUri(program) << "\n    a pset:Preset ;\n    lv2:appliesTo " << uri() << " ;\n"
            << "    rdfs:label " << quoted(values.name) << " ;\n    lv2:port";
        // A separator held in a variable, not a test on the loop position: if the skipped Process
        // came first in the table, a position test would put a comma before the first node.
        const char* separator = " ";
        for (const lv2::ControlPort& port : lv2::kControlPorts) {
            // Choosing a program leaves Process as it is (the program store
            // keeps it alike in every program), so a preset does not set it.
            if (port.parameter == core::kProcess) continue;
            // Presets find a port by its symbol, not its index, so renaming a symbol detaches the
            // presets that hosts have saved.
            out << separator << "[\n        lv2:symbol \"" << port.facts().symbol << "\" ;\n        pset:value "
                << number(lv2::portValueFor(port, programValue(values, port.parameter))) << "\n    ]";
            separator = " , ";
        }
        // The type is spelled out because a bare 0.0 in Turtle is an xsd:decimal, not a float. A
        // reserved value is thus written as "0.0"^^xsd:float.
        out << " ;\n    state:state [\n        <" << lv2::kProgramNameKey << "> " << quoted(values.name);
        for (std::int32_t parameter : lv2::kReservedParameters)
            out << " ;\n        <" << lv2::reservedValueKey(parameter) << "> \"" << number(programValue(values, parameter))
                << "\"^^xsd:float";
        out << "\n    ] .\n\n";
    }
}

// A failed open or write leaves the stream in a failed state, so the one test after the flush
// covers all three steps. A missing folder is not created and counts as a failure.
bool writeFile(const std::string& path, const std::string& text) {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
    return static_cast<bool>(file.flush());
}

}  // namespace

int main(int argc, char** argv) {
    // Exit status 2 means wrong arguments and 1 a file that could not be written, so a build step
    // can tell them apart.
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s OUTPUT_FOLDER BINARY_NAME\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    const std::string binary = argv[2];
    std::ostringstream manifest, description, presetList;
    writeManifest(manifest, binary);
    writePlugin(description, binary);
    writePresets(presetList);
    // The texts are complete in memory before the first file is opened. Writing stops at the first
    // failure, and files written before it stay in the folder.
    if (!writeFile(folder + "/manifest.ttl", manifest.str()) ||
        !writeFile(folder + "/OrvoWarmDial.ttl", description.str()) ||
        !writeFile(folder + "/presets.ttl", presetList.str())) {
        std::fprintf(stderr, "%s: cannot write into %s\n", argv[0], folder.c_str());
        return 1;
    }
    return 0;
}
