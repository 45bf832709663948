// Reads a scene's "lightProbes" and writes its LightProbes asset and LightmapSettings.
#include "Tools/DataBuilder/LightProbesDescription.h"

#include "Runtime/Graphics/Lighting/LightProbes.h"
#include "Tools/DataBuilder/DescriptionReading.h"
#include "Tools/DataWriter/LightProbeCells.h"

#include <cmath>

using namespace DescriptionReading;

namespace
{
// Limits that keep a hand-written description small and every index in range.
constexpr size_t kMaxProbes = 4096;

// Reads an array of rows with N numbers each; T and N are deduced from out, so positions and
// colours are read as three floats and tetrahedra as four integers. Rows are appended as they
// pass, so after a failure out may hold the rows before the bad one.
template<typename T, size_t N>
bool ReadRows(const JsonValue& entry, const char* key, std::vector<std::array<T, N>>& out, const std::string& where, std::string& error)
{
    const std::string at = where + "." + key;
    if (!entry.HasMember(key) || !entry[key].IsArray())
        return Fail(error, at, "expected an array");
    const JsonValue& rows = entry[key];
    // Allows 4096 * 8 = 32768 rows, checked before any is read. The limit is generous because
    // there may be more tetrahedra than probes; positions are held to 4096 by the caller.
    if (rows.Size() > kMaxProbes * 8)
        return Fail(error, at, "too many entries");
    for (rapidjson::SizeType i = 0; i < rows.Size(); ++i)
    {
        const std::string row = at + "[" + std::to_string(i) + "]";
        if (!rows[i].IsArray() || rows[i].Size() != N)
            return Fail(error, row, N == 3 ? "expected three numbers" : "expected four probe indices");
        std::array<T, N> values;
        for (size_t n = 0; n < N; ++n)
        {
            const JsonValue& value = rows[i][rapidjson::SizeType(n)];
            // Decided at compile time, so each instantiation contains only the conversion for its
            // own number type.
            if constexpr (std::is_integral_v<T>)
            {
                // IsInt refuses fractions, values written as 1.0 and numbers beyond 32 bits, so an
                // index is never rounded or cut.
                if (!value.IsInt())
                    return Fail(error, row, "expected whole numbers");
                values[n] = value.GetInt();
            }
            else
            {
                // The type test must come first, because GetDouble may only be called on a number.
                if (!value.IsNumber() || !std::isfinite(value.GetDouble()))
                    return Fail(error, row, "expected finite numbers");
                values[n] = float(value.GetDouble());
            }
        }
        out.push_back(values);
    }
    return true;
}
}

bool ReadLightProbes(const rapidjson::Value& scene, LightProbesDescription& out, const std::string& where, std::string& error)
{
    if (!scene.HasMember("lightProbes"))
        return true;
    const std::string at = where + ".lightProbes";
    const JsonValue& entry = scene["lightProbes"];
    if (!entry.IsObject())
        return Fail(error, at, "expected an object");
    if (!ReadRows(entry, "positions", out.positions, at, error) || !ReadRows(entry, "tetrahedra", out.tetrahedra, at, error)
        || !ReadRows(entry, "colors", out.colors, at, error))
        return false;
    // Four probes are the fewest that can form one tetrahedron.
    if (out.positions.size() < 4 || out.positions.size() > kMaxProbes)
        return Fail(error, at + ".positions", "expected 4 to 4096 probes");
    if (out.colors.size() != out.positions.size())
        return Fail(error, at + ".colors", "expected one colour per probe");
    if (out.tetrahedra.empty())
        return Fail(error, at + ".tetrahedra", "expected at least one tetrahedron");
    // With 4 positions the valid indices are 0 to 3, so 4 or -1 is refused. BuildLightProbeCells
    // later receives these indices together with the positions.
    for (const std::array<int32_t, 4>& cell : out.tetrahedra)
        for (int32_t index : cell)
            if (index < 0 || size_t(index) >= out.positions.size())
                return Fail(error, at + ".tetrahedra", "a tetrahedron names a probe that does not exist");
    // Set last, after all the checks, so a refused entry is not marked as present by this call.
    out.present = true;
    return true;
}

bool MakeSceneLightProbes(const LightProbesDescription& description, const std::function<Object*(const TypeRecord*)>& make,
    const std::function<void(Object*)>& add, std::string& error)
{
    if (!description.present)
        return true;
    LightProbes* probes = static_cast<LightProbes*>(make(LightProbes::GetTypeRecord()));
    LightmapSettings* settings = static_cast<LightmapSettings*>(make(LightmapSettings::GetTypeRecord()));
    if (probes == nullptr || settings == nullptr)
    {
        error = "the engine cannot make light probes or lightmap settings";
        return false;
    }
    probes->SetName("LightProbes");
    std::vector<Vector3f> positions;
    for (const std::array<float, 3>& p : description.positions)
        positions.push_back(Vector3f(p[0], p[1], p[2]));
    // Fills the asset's data in place; the result is tested before any coefficients are stored.
    BuildLightProbeCells(positions, description.tetrahedra, probes->GetData());
    if (!probes->HasValidCells())
    {
        error = "the light probes' tetrahedra do not make valid cells";
        return false;
    }
    dynamic_array<SphericalHarmonicsL2> coefficients(kMemTempAlloc);
    for (const std::array<float, 3>& color : description.colors)
    {
        SphericalHarmonicsL2 sh;
        sh.Clear();
        // Each channel has nine second-order coefficients, and the first is the constant term. A
        // colour of (0.5, 0.2, 0.1) goes to indices 0, 9 and 18 while the others stay zero, so the
        // light is the same from every direction.
        for (int channel = 0; channel < 3; ++channel)
            sh.sh[channel * 9] = color[size_t(channel)];
        coefficients.push_back(sh);
    }
    // Coefficients follow the order of the positions, one per probe; ReadLightProbes has checked
    // that the two counts match.
    probes->SetBakedCoefficients(coefficients.begin(), int32_t(coefficients.size()));
    probes->ResetBakedOcclusion();
    dynamic_array<LightProbeOcclusion> occlusion(kMemTempAlloc);
    // Gives every probe a default occlusion entry, so this array is as long as the positions too.
    occlusion.resize_initialized(description.positions.size(), LightProbeOcclusion());
    probes->SetBakedOcclusion(occlusion.begin(), int32_t(occlusion.size()));
    // The settings refer to the probes by instance ID, so both objects have to be handed over.
    settings->m_LightProbes.SetInstanceID(probes->GetInstanceID());
    // Nothing is passed to add until every step has succeeded, so a failure adds no half-built
    // asset to the scene.
    add(probes);
    add(settings);
    return true;
}
