/* A native audio effect plug-in for the audio tests, built with the build's own flags: a gain with
   one parameter and a buffer query of it, a side-chain target that adds its side-chain buffer to its input, an effect
   without any callback, and a second definition under the gain's name, which the engine must not
   register twice. The records follow the engine's plug-in interface field by field. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* The callbacks below touch only effectData and sideChainBuffer. The other fields must stay, in
   this order and width, so that those two keep their offsets. */
typedef struct EffectState
{
    uint32_t structSize;
    uint32_t sampleRate;
    uint64_t currentDSPClock;
    uint64_t previousDSPClock;
    float* sideChainBuffer;
    void* effectData;
    uint32_t flags;
    void* sharedState;
    void* spatializerData;
    uint32_t dspBufferSize;
    uint32_t hostVersion;
    void* extra;
    uint8_t reserved[24];
} EffectState;

typedef struct ParameterDefinition
{
    char name[16];
    char unit[16];
    const char* description;
    float minimum;
    float maximum;
    float defaultValue;
    float displayScale;
    float displayExponent;
} ParameterDefinition;

typedef int (*Callback)(EffectState*);
typedef int (*ProcessCallback)(EffectState*, float*, float*, unsigned int, int, int);
typedef int (*PositionCallback)(EffectState*, unsigned int);
typedef int (*SetFloatCallback)(EffectState*, int, float);
typedef int (*GetFloatCallback)(EffectState*, int, float*, char*);
typedef int (*GetFloatBufferCallback)(EffectState*, const char*, float*, int);

typedef struct EffectDefinition
{
    uint32_t structSize;
    uint32_t parameterStructSize;
    uint32_t reserved0;
    uint32_t reserved1;
    uint32_t reserved2;
    uint32_t parameterCount;
    uint64_t flags;
    /* Holds 31 characters plus the terminator; the longest name below, "Kavri Test Side-chain
       Target", takes 28. */
    char name[32];
    Callback create;
    Callback release;
    Callback reset;
    ProcessCallback process;
    PositionCallback setPosition;
    ParameterDefinition* parameters;
    SetFloatCallback setFloatParameter;
    GetFloatCallback getFloatParameter;
    GetFloatBufferCallback getFloatBuffer;
} EffectDefinition;

static int GainCreate(EffectState* state)
{
    /* The gain lives on the heap so that each effect instance has its own value. It starts at 1.0,
       matching the default in s_GainParameters, so input passes unchanged until GainSetFloat is
       called. */
    float* gain = (float*)malloc(sizeof(float));
    if (gain == NULL)
        return 1;
    *gain = 1.0f;
    state->effectData = gain;
    return 0;
}

static int GainRelease(EffectState* state)
{
    free(state->effectData);
    /* Cleared so that a repeated release frees null, which does nothing. */
    state->effectData = NULL;
    return 0;
}

static int GainProcess(EffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels)
{
    const float gain = *(const float*)state->effectData;
    /* Counts samples, not frames: 512 frames of 2 channels give 1024. The same index reads the
       input, so that buffer must hold at least as many samples as the output. */
    const size_t count = (size_t)frames * (size_t)outChannels;
    (void)inChannels;
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] * gain;
    return 0;
}

static int GainSetFloat(EffectState* state, int index, float value)
{
    /* Index 0 is the only parameter. Any other index returns 1 and leaves the gain as it was. */
    if (index != 0)
        return 1;
    *(float*)state->effectData = value;
    return 0;
}

static int GainGetFloat(EffectState* state, int index, float* value, char* text)
{
    if (index != 0)
        return 1;
    /* Either output pointer may be null and is then skipped; the text, when wanted, is an empty
       string. */
    if (value != NULL)
        *value = *(const float*)state->effectData;
    if (text != NULL)
        text[0] = 0;
    return 0;
}

/* "Gain" fills the buffer with the current gain; other names are unknown. */
static int GainGetFloatBuffer(EffectState* state, const char* name, float* buffer, int count)
{
    if (strcmp(name, "Gain") != 0)
        return 1;
    for (int i = 0; i < count; ++i)
        buffer[i] = *(const float*)state->effectData;
    return 0;
}

static int TargetProcess(EffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels)
{
    const size_t count = (size_t)frames * (size_t)outChannels;
    /* The side chain is added only when a buffer is present and the channel counts match, since
       one index walks both buffers. Input 0.25 with side-chain 0.5 gives 0.75; without a usable
       side chain it stays 0.25. */
    for (size_t i = 0; i < count; ++i)
        out[i] = in[i] + (state->sideChainBuffer != NULL && inChannels == outChannels ? state->sideChainBuffer[i] : 0.0f);
    return 0;
}

/* Returns failure and leaves the output untouched, so using the duplicate definition instead of
   the real gain gives a visibly different result. */
static int FailingProcess(EffectState* state, float* in, float* out, unsigned int frames, int inChannels, int outChannels)
{
    (void)state; (void)in; (void)out; (void)frames; (void)inChannels; (void)outChannels;
    return 1;
}

static ParameterDefinition s_GainParameters[1] = {{"Gain", "", "Output level as a factor of the input", 0.0f, 4.0f, 1.0f, 1.0f, 1.0f}};

/* The initialisers are positional, so their order must follow EffectDefinition. The first and last
   entries share a name but not a process callback, which tells them apart. */
static EffectDefinition s_Definitions[4] = {
    {100, 56, 0, 0, 0, 1, 0, "Kavri Test Gain", GainCreate, GainRelease, NULL, GainProcess, NULL, s_GainParameters, GainSetFloat, GainGetFloat, GainGetFloatBuffer},
    {100, 56, 0, 0, 0, 0, 1, "Kavri Test Side-chain Target", NULL, NULL, NULL, TargetProcess, NULL, NULL, NULL, NULL, NULL},
    {100, 56, 0, 0, 0, 0, 0, "Kavri Test Nothing", NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL},
    {100, 56, 0, 0, 0, 0, 0, "Kavri Test Gain", NULL, NULL, NULL, FailingProcess, NULL, NULL, NULL, NULL, NULL},
};
static EffectDefinition* s_List[4] = {&s_Definitions[0], &s_Definitions[1], &s_Definitions[2], &s_Definitions[3]};

int KavriGetAudioEffectDefinitions(EffectDefinition*** definitions)
{
    *definitions = s_List;
    /* Must equal the length of s_List, as the caller has no other way to know it. The list is
       static storage, so the caller must not free it. */
    return 4;
}
