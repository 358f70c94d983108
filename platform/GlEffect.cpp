// The effect-file parser and the technique programs.
#include "platform/GlEffect.h"

#include <epoxy/gl.h>

#include <sstream>

namespace plat
{
namespace
{
// The effect's own main is renamed to effectMain by this macro, so the epilogue can define the
// real main around it. The common text and the technique body sit between this prelude and the
// epilogue.
constexpr const char* kVertexPrelude = "#version 330 core\n"
                                       "in vec3 inPosition;\n"
                                       "in vec4 inDiffuse;\n"
                                       "in vec4 inSpecular;\n"
                                       "in vec2 inTex0; in vec2 inTex1; in vec2 inTex2; in vec2 inTex3;\n"
                                       "in vec2 inTex4; in vec2 inTex5; in vec2 inTex6; in vec2 inTex7;\n"
                                       "uniform mat4 engineTransform;\n"
                                       "#define main effectMain\n";

// Render targets keep row 0 at the top, as the content expects: clip-space y is mirrored here,
// and the GL's counter-clockwise front face then means clockwise on screen.
constexpr const char* kVertexEpilogue = "\n#undef main\n"
                                        "void main() { effectMain(); gl_Position.y = -gl_Position.y; }\n";

// outColour starts as opaque white, so a fragment body that never writes it yields white.
// engineAlphaRef is an ordinary uniform whose location Load records for each technique.
constexpr const char* kFragmentPrelude = "#version 330 core\n"
                                         "uniform float engineAlphaRef;\n"
                                         "out vec4 engineFragColour;\n"
                                         "vec4 outColour = vec4(1.0);\n"
                                         "#define main effectMain\n";

// The alpha test runs after the effect's code has finished. A fragment whose alpha is below
// engineAlphaRef is discarded before anything is written to the output.
constexpr const char* kFragmentEpilogue = "\n#undef main\n"
                                          "void main() {\n"
                                          "    effectMain();\n"
                                          "    if (outColour.a < engineAlphaRef) discard;\n"
                                          "    engineFragColour = outColour;\n"
                                          "}\n";

// Strips spaces, tabs and carriage returns from both ends; a line of only those characters gives
// an empty string. For example, "  @end\t" becomes "@end".
std::string Trim(const std::string& text)
{
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
    {
        return {};
    }
    const size_t last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// Splits on whitespace by stream extraction, so runs of blanks produce no empty words. For
// example, "@sampler Tex1  linear wrap" gives four words.
std::vector<std::string> Words(const std::string& line)
{
    std::istringstream stream(line);
    std::vector<std::string> words;
    std::string word;
    while (stream >> word)
    {
        words.push_back(word);
    }
    return words;
}

// Always answers false, so callers can write `return Fail(...)`. The reason, prefixed with "line
// N: ", is stored only when error is non-null.
bool Fail(std::string* error, int line, const std::string& what)
{
    if (error)
    {
        *error = "line " + std::to_string(line) + ": " + what;
    }
    return false;
}
} // namespace

// The newline after common keeps its last line from running into the first line of the body.
std::string WrapVertexSource(const std::string& common, const std::string& body)
{
    return std::string(kVertexPrelude) + common + "\n" + body + kVertexEpilogue;
}

std::string WrapFragmentSource(const std::string& common, const std::string& body)
{
    return std::string(kFragmentPrelude) + common + "\n" + body + kFragmentEpilogue;
}

// A single pass over the lines that tracks the open source block and the open technique. A
// directive closes any block, and text lines are appended to whichever block is open.
bool ParseEffectSource(const std::string& text, GlEffectSource& out, std::string* error)
{
    // out is reset first, so techniques from an earlier call never remain; on failure it holds
    // whatever was parsed before the bad line.
    out = GlEffectSource{};
    enum class Block
    {
        None,
        Common,
        Vertex,
        Fragment,
    };
    Block block = Block::None;
    // This points into out.techniques. emplace_back runs only while it is null, and then it is
    // re-pointed at back(), so the pointer never dangles after the vector reallocates.
    GlEffectTechnique* technique = nullptr;
    bool sawCommon = false;
    std::istringstream stream(text);
    std::string raw;
    int lineNumber = 0;
    while (std::getline(stream, raw))
    {
        ++lineNumber;
        // Drops the carriage return of CRLF files, so source text is stored without it.
        if (!raw.empty() && raw.back() == '\r')
        {
            raw.pop_back();
        }
        const std::string line = Trim(raw);
        // Source lines are appended untrimmed, which keeps the GLSL indentation. Outside a block,
        // only blank lines and lines starting with "//" are allowed. A GLSL line whose first
        // non-blank character is '@' would end the block.
        if (line.empty() || line[0] != '@')
        {
            if (block == Block::Common)
            {
                out.common += raw + "\n";
            }
            else if (block == Block::Vertex)
            {
                technique->vertexSource += raw + "\n";
            }
            else if (block == Block::Fragment)
            {
                technique->fragmentSource += raw + "\n";
            }
            else if (!line.empty() && line.rfind("//", 0) != 0)
            {
                return Fail(error, lineNumber, "text outside a source block");
            }
            continue;
        }
        // Every directive ends the current source block; a @vertex block, for example, stops at
        // the next @fragment or @end.
        block = Block::None;
        const std::vector<std::string> words = Words(line);
        // words is never empty here, because the trimmed line starts with '@', which is not
        // whitespace.
        const std::string& directive = words[0];
        if (directive == "@common")
        {
            if (!out.techniques.empty() || sawCommon)
            {
                return Fail(error, lineNumber, "@common must come once, before the techniques");
            }
            sawCommon = true;
            block = Block::Common;
        }
        else if (directive == "@technique")
        {
            // A non-null technique means the previous one was never closed with @end.
            if (technique)
            {
                return Fail(error, lineNumber, "@technique inside a technique (missing @end)");
            }
            if (words.size() != 2)
            {
                return Fail(error, lineNumber, "@technique needs one name");
            }
            out.techniques.emplace_back();
            technique = &out.techniques.back();
            technique->name = words[1];
        }
        else if (directive == "@end")
        {
            if (!technique)
            {
                return Fail(error, lineNumber, "@end outside a technique");
            }
            // A block holding only blank lines still counts as present, since each line appends at
            // least a newline.
            if (technique->vertexSource.empty() || technique->fragmentSource.empty())
            {
                return Fail(error, lineNumber, "technique " + technique->name + " lacks a @vertex or @fragment block");
            }
            technique = nullptr;
        }
        else if (!technique)
        {
            // Every directive below this point belongs inside a technique.
            return Fail(error, lineNumber, directive + " outside a technique");
        }
        else if (directive == "@vertex")
        {
            block = Block::Vertex;
        }
        else if (directive == "@fragment")
        {
            block = Block::Fragment;
        }
        else if (directive == "@blend" && words.size() == 2)
        {
            // A @blend with the wrong number of words skips this branch and fails as malformed at
            // the end of the chain.
            if (words[1] == "alpha")
            {
                technique->blend = GlBlendState::Alpha;
            }
            else if (words[1] == "add")
            {
                technique->blend = GlBlendState::Add;
            }
            else if (words[1] == "none")
            {
                technique->blend = GlBlendState::None;
            }
            else
            {
                return Fail(error, lineNumber, "unknown blend mode " + words[1]);
            }
        }
        else if (directive == "@cull" && words.size() == 2)
        {
            if (words[1] == "back")
            {
                technique->cull = GlCullState::Back;
            }
            else if (words[1] == "none")
            {
                technique->cull = GlCullState::None;
            }
            else
            {
                return Fail(error, lineNumber, "unknown cull mode " + words[1]);
            }
        }
        else if (directive == "@sampler" && words.size() == 4)
        {
            const std::string& name = words[1];
            // The name must be exactly "Tex" followed by one digit from 0 to 7, and the digit
            // picks the stage; Tex3 fills samplers[3]. A repeated @sampler for the same stage
            // overwrites the earlier one.
            if (name.size() != 4 || name.compare(0, 3, "Tex") != 0 || name[3] < '0' || name[3] > '7')
            {
                return Fail(error, lineNumber, "sampler name must be Tex0..Tex7");
            }
            GlSamplerDecl& decl = technique->samplers[static_cast<size_t>(name[3] - '0')];
            decl.declared = true;
            if (words[2] == "linear" || words[2] == "point")
            {
                decl.linear = words[2] == "linear";
            }
            else
            {
                return Fail(error, lineNumber, "unknown filter " + words[2]);
            }
            if (words[3] == "wrap")
            {
                decl.address = GlAddress::Wrap;
            }
            else if (words[3] == "clamp")
            {
                decl.address = GlAddress::Clamp;
            }
            else if (words[3] == "border")
            {
                decl.address = GlAddress::Border;
            }
            else
            {
                return Fail(error, lineNumber, "unknown address mode " + words[3]);
            }
        }
        else
        {
            return Fail(error, lineNumber, "unknown or malformed directive " + directive);
        }
    }
    // Only an unclosed technique is an error at the end of the text; an open @common block simply
    // ends there.
    if (technique)
    {
        return Fail(error, lineNumber, "technique " + technique->name + " lacks @end");
    }
    return true;
}

bool GlEffect::Load(const std::string& text, std::string* log)
{
    // Unloading first means any failure below leaves the effect with no techniques.
    Unload();
    GlEffectSource source;
    std::string error;
    if (!ParseEffectSource(text, source, &error))
    {
        if (log)
        {
            *log = error;
        }
        return false;
    }
    std::string compileLog;
    bool ok = true;
    // Setting the samplers needs each program in use; the program the device draws with is put
    // back afterwards, so loading an effect in the middle of a frame changes nothing drawn.
    GLint previousProgram = 0;
    glGetIntegerv(GL_CURRENT_PROGRAM, &previousProgram);
    for (GlEffectTechnique& technique : source.techniques)
    {
        std::string one;
        // A failed technique does not stop the loop, so the log gathers the errors of every
        // failing technique, not just the first.
        technique.program = CompileGlProgram(WrapVertexSource(source.common, technique.vertexSource),
                                             WrapFragmentSource(source.common, technique.fragmentSource), &one);
        if (!technique.program.IsValid())
        {
            compileLog += "technique " + technique.name + ": " + one + "\n";
            ok = false;
            continue;
        }
        const GLuint program = technique.program.Get();
        glUseProgram(program);
        technique.transformLocation = glGetUniformLocation(program, "engineTransform");
        technique.alphaRefLocation = glGetUniformLocation(program, "engineAlphaRef");
        // Each "TexN" uniform the program keeps is bound to texture unit N. glGetUniformLocation
        // answers -1 for a name that is absent or unused, and such stages are skipped.
        for (int stage = 0; stage < 8; ++stage)
        {
            const std::string name = "Tex" + std::to_string(stage);
            technique.textureLocations[static_cast<size_t>(stage)] = glGetUniformLocation(program, name.c_str());
            if (technique.textureLocations[static_cast<size_t>(stage)] >= 0)
            {
                glUniform1i(technique.textureLocations[static_cast<size_t>(stage)], stage);
            }
        }
    }
    glUseProgram(static_cast<GLuint>(previousProgram));
    if (!ok)
    {
        if (log)
        {
            *log = compileLog;
        }
        return false;
    }
    // Techniques are adopted only when every one compiled and linked; otherwise m_techniques stays
    // empty after the Unload above.
    m_techniques = std::move(source.techniques);
    return true;
}

void GlEffect::Unload()
{
    // Only the techniques are dropped; stored parameters survive for the next Load.
    m_techniques.clear();
}

void GlEffect::StoreParameter(const std::string& name, const float* values, uint32_t count, bool isMatrix)
{
    // The first store of a name creates its entry, and later stores replace it. count is capped at
    // 16, so a count of 20 copies only the first 16 floats.
    Parameter& parameter = m_parameters[name];
    parameter.count = count > 16 ? 16 : count;
    parameter.isMatrix = isMatrix;
    for (uint32_t i = 0; i < parameter.count; ++i)
    {
        parameter.values[i] = values[i];
    }
}

// The uniform location is looked up by name on every call. Nothing happens when the index is out
// of range, the name was never stored, or the program has no such uniform.
void GlEffect::UploadParameter(size_t technique, const std::string& name) const
{
    if (technique >= m_techniques.size())
    {
        return;
    }
    const auto found = m_parameters.find(name);
    if (found == m_parameters.end())
    {
        return;
    }
    const GLint location = glGetUniformLocation(m_techniques[technique].program.Get(), name.c_str());
    if (location < 0)
    {
        return;
    }
    const Parameter& p = found->second;
    // A matrix always sends 16 floats, untransposed. Any count other than 1, 2 or 3 (0 or 9, for
    // example) falls to the vec4 branch and sends the first four floats.
    if (p.isMatrix)
    {
        glUniformMatrix4fv(location, 1, GL_FALSE, p.values.data());
    }
    else if (p.count == 1)
    {
        glUniform1f(location, p.values[0]);
    }
    else if (p.count == 2)
    {
        glUniform2fv(location, 1, p.values.data());
    }
    else if (p.count == 3)
    {
        glUniform3fv(location, 1, p.values.data());
    }
    else
    {
        glUniform4fv(location, 1, p.values.data());
    }
}

// Parameters are uploaded in the map's order, which is sorted by name.
void GlEffect::UploadParameters(size_t technique) const
{
    for (const auto& entry : m_parameters)
    {
        UploadParameter(technique, entry.first);
    }
}
} // namespace plat
