// The audio kit's public types: result codes, mode bits, enumerations, the records callers fill
// in and the signatures of the callbacks the kit calls.
#pragma once

#include <cstdint>

// Opaque handles the callbacks receive; each is the kit object of the same name.
struct FMOD_SYSTEM;
struct FMOD_SOUND;
struct FMOD_CHANNEL;
struct FMOD_CHANNELGROUP;
struct FMOD_DSP;

namespace FMOD
{
class System;
class Sound;
class Channel;
class ChannelGroup;
class DSP;
class DSPConnection;
class Reverb;
}

// The kit's interface version, answered by System::getVersion.
inline constexpr unsigned int FMOD_VERSION = 0x00010400;

enum FMOD_RESULT : int
{
    FMOD_OK = 0,
    FMOD_ERR_ALREADYLOCKED = 1,
    FMOD_ERR_BADCOMMAND = 2,
    FMOD_ERR_CHANNEL_ALLOC = 10,
    FMOD_ERR_DSP_CONNECTION = 14,
    FMOD_ERR_DSP_NOTFOUND = 15,
    FMOD_ERR_FILE_BAD = 19,
    FMOD_ERR_FILE_COULDNOTSEEK = 20,
    FMOD_ERR_FILE_EOF = 22,
    FMOD_ERR_FILE_NOTFOUND = 23,
    FMOD_ERR_FORMAT = 25,
    FMOD_ERR_INITIALIZED = 30,
    FMOD_ERR_INTERNAL = 33,
    FMOD_ERR_INVALID_HANDLE = 36,
    FMOD_ERR_INVALID_PARAM = 37,
    FMOD_ERR_INVALID_POSITION = 38,
    FMOD_ERR_MEMORY = 43,
    FMOD_ERR_NOTREADY = 54,
    FMOD_ERR_OUTPUT_INIT = 60,
    FMOD_ERR_OUTPUT_FORMAT = 61,
    FMOD_ERR_OUTPUT_DRIVERCALL = 62,
    FMOD_ERR_PLUGIN_MISSING = 70,
    FMOD_ERR_RECORD = 74,
    FMOD_ERR_UNINITIALIZED = 79,
    FMOD_ERR_UNSUPPORTED = 80,
    FMOD_ERR_UPDATE = 81,
    // The last code that has a text; every code from 0 to here has one.
    FMOD_RESULT_LAST_TEXT = 95,
};

typedef unsigned int FMOD_MODE;
inline constexpr FMOD_MODE FMOD_DEFAULT = 0x0;
inline constexpr FMOD_MODE FMOD_LOOP_OFF = 0x1;
inline constexpr FMOD_MODE FMOD_LOOP_NORMAL = 0x2;
inline constexpr FMOD_MODE FMOD_LOOP_BIDI = 0x4;
inline constexpr FMOD_MODE FMOD_2D = 0x8;
inline constexpr FMOD_MODE FMOD_3D = 0x10;
// Accepted and kept; every sound is mixed by the kit.
inline constexpr FMOD_MODE FMOD_HARDWARE = 0x20;
inline constexpr FMOD_MODE FMOD_SOFTWARE = 0x40;
inline constexpr FMOD_MODE FMOD_CREATESTREAM = 0x80;
inline constexpr FMOD_MODE FMOD_CREATESAMPLE = 0x100;
inline constexpr FMOD_MODE FMOD_CREATECOMPRESSEDSAMPLE = 0x200;
inline constexpr FMOD_MODE FMOD_OPENUSER = 0x400;
inline constexpr FMOD_MODE FMOD_OPENMEMORY = 0x800;
inline constexpr FMOD_MODE FMOD_OPENRAW = 0x1000;
inline constexpr FMOD_MODE FMOD_OPENONLY = 0x2000;
inline constexpr FMOD_MODE FMOD_ACCURATETIME = 0x4000;
inline constexpr FMOD_MODE FMOD_MPEGSEARCH = 0x8000;
inline constexpr FMOD_MODE FMOD_NONBLOCKING = 0x10000;
inline constexpr FMOD_MODE FMOD_IGNORETAGS = 0x20000;

enum FMOD_SOUND_TYPE : int
{
    FMOD_SOUND_TYPE_UNKNOWN = 0,
    // A hint that the data is one of the engine's packed resources: the kit finds the format by
    // its magic bytes, as for an unknown type.
    FMOD_SOUND_TYPE_PACKED = 8,
    FMOD_SOUND_TYPE_IT = 10,
    FMOD_SOUND_TYPE_MOD = 12,
    FMOD_SOUND_TYPE_MPEG = 13,
    FMOD_SOUND_TYPE_OGGVORBIS = 14,
    FMOD_SOUND_TYPE_RAW = 16,
    FMOD_SOUND_TYPE_S3M = 17,
    FMOD_SOUND_TYPE_USER = 18,
    FMOD_SOUND_TYPE_WAV = 20,
    FMOD_SOUND_TYPE_XM = 21,
};

enum FMOD_SOUND_FORMAT : int
{
    FMOD_SOUND_FORMAT_NONE = 0,
    FMOD_SOUND_FORMAT_PCM8 = 1,
    FMOD_SOUND_FORMAT_PCM16 = 2,
    FMOD_SOUND_FORMAT_PCM24 = 3,
    FMOD_SOUND_FORMAT_PCM32 = 4,
    FMOD_SOUND_FORMAT_PCMFLOAT = 5,
    // Encoded data kept as it is (compressed samples and streams of Ogg Vorbis).
    FMOD_SOUND_FORMAT_VORBIS = 6,
};

enum FMOD_TIMEUNIT : unsigned int
{
    FMOD_TIMEUNIT_MS = 0x1,
    FMOD_TIMEUNIT_PCM = 0x2,
    FMOD_TIMEUNIT_PCMBYTES = 0x4,
    FMOD_TIMEUNIT_RAWBYTES = 0x8,
};

enum FMOD_OPENSTATE : int
{
    FMOD_OPENSTATE_READY = 0,
    FMOD_OPENSTATE_LOADING = 1,
    FMOD_OPENSTATE_ERROR = 2,
};

enum FMOD_DELAYTYPE : int
{
    FMOD_DELAYTYPE_END_MS = 0,
    FMOD_DELAYTYPE_DSPCLOCK_START = 1,
    FMOD_DELAYTYPE_DSPCLOCK_END = 2,
    FMOD_DELAYTYPE_DSPCLOCK_PAUSE = 3,
    FMOD_DELAYTYPE_MAX = 4,
};

enum FMOD_CHANNELINDEX : int
{
    FMOD_CHANNEL_FREE = -1,
};

enum FMOD_CHANNEL_CALLBACKTYPE : int
{
    FMOD_CHANNEL_CALLBACKTYPE_END = 0,
    FMOD_CHANNEL_CALLBACKTYPE_VIRTUALVOICE = 1,
};

enum FMOD_SYSTEM_CALLBACKTYPE : int
{
    FMOD_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED = 0,
    // The output could not keep up: a block was late (no command data).
    FMOD_SYSTEM_CALLBACKTYPE_OUTPUTUNDERRUN = 7,
};

enum FMOD_SPEAKERMODE : int
{
    FMOD_SPEAKERMODE_RAW = 0,
    FMOD_SPEAKERMODE_MONO = 1,
    FMOD_SPEAKERMODE_STEREO = 2,
    FMOD_SPEAKERMODE_QUAD = 3,
    FMOD_SPEAKERMODE_SURROUND = 4,
    FMOD_SPEAKERMODE_5POINT1 = 5,
    FMOD_SPEAKERMODE_7POINT1 = 6,
    // Mixed as stereo.
    FMOD_SPEAKERMODE_PROLOGIC = 7,
    FMOD_SPEAKERMODE_MAX = 8,
};

enum FMOD_OUTPUTTYPE : int
{
    FMOD_OUTPUTTYPE_AUTODETECT = 0,
    FMOD_OUTPUTTYPE_NOSOUND = 1,
    // SDL audio with a driver other than the two named below.
    FMOD_OUTPUTTYPE_SDL = 3,
    FMOD_OUTPUTTYPE_ALSA = 11,
    FMOD_OUTPUTTYPE_PULSEAUDIO = 13,
    // A registered output plug-in.
    FMOD_OUTPUTTYPE_PLUGIN = 20,
};

typedef unsigned int FMOD_CAPS;
inline constexpr FMOD_CAPS FMOD_CAPS_NONE = 0x0;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_MULTICHANNEL = 0x2;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM8 = 0x4;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM16 = 0x8;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM24 = 0x10;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCM32 = 0x20;
inline constexpr FMOD_CAPS FMOD_CAPS_OUTPUT_FORMAT_PCMFLOAT = 0x40;

typedef unsigned int FMOD_INITFLAGS;
inline constexpr FMOD_INITFLAGS FMOD_INIT_NORMAL = 0x0;

typedef unsigned int FMOD_DEBUGLEVEL;
inline constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_LEVEL_NONE = 0x0;
inline constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_DISPLAY_TIMESTAMPS = 0x01000000;
inline constexpr FMOD_DEBUGLEVEL FMOD_DEBUG_DISPLAY_THREAD = 0x08000000;

enum FMOD_DSP_RESAMPLER : int
{
    FMOD_DSP_RESAMPLER_NOINTERP = 0,
    FMOD_DSP_RESAMPLER_LINEAR = 1,
};

typedef unsigned int FMOD_MEMORY_TYPE;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_NORMAL = 0x0;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_FILE = 0x1;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_STREAM_DECODE = 0x2;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_SAMPLEDATA = 0x4;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_DSP_CODEC = 0x8;
inline constexpr FMOD_MEMORY_TYPE FMOD_MEMORY_ALL = 0xFFFFFFFF;

enum FMOD_DSP_TYPE : int
{
    FMOD_DSP_TYPE_UNKNOWN = 0,
    // Sums its inputs and passes them on.
    FMOD_DSP_TYPE_MIXER = 1,
    // A generator: a sine (parameter 0 rate in Hz, 1 amplitude) in every channel.
    FMOD_DSP_TYPE_OSCILLATOR = 2,
    FMOD_DSP_TYPE_LOWPASS = 3,
    FMOD_DSP_TYPE_HIGHPASS = 5,
    FMOD_DSP_TYPE_ECHO = 6,
    FMOD_DSP_TYPE_DISTORTION = 8,
    FMOD_DSP_TYPE_CHORUS = 12,
    FMOD_DSP_TYPE_SFXREVERB = 17,
};

enum FMOD_DSP_FFT_WINDOW : int
{
    FMOD_DSP_FFT_WINDOW_RECT = 0,
    FMOD_DSP_FFT_WINDOW_TRIANGLE = 1,
    FMOD_DSP_FFT_WINDOW_HAMMING = 2,
    FMOD_DSP_FFT_WINDOW_HANNING = 3,
    FMOD_DSP_FFT_WINDOW_BLACKMAN = 4,
    FMOD_DSP_FFT_WINDOW_BLACKMANHARRIS = 5,
};

struct FMOD_VECTOR
{
    float x;
    float y;
    float z;
};

struct FMOD_GUID
{
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
};

// A 3D reverb's sound, levels in millibels.
struct FMOD_REVERB_PROPERTIES
{
    int Instance;
    int Environment;
    float EnvDiffusion;
    int Room;
    int RoomHF;
    int RoomLF;
    float DecayTime;
    float DecayHFRatio;
    float DecayLFRatio;
    int Reflections;
    float ReflectionsDelay;
    int Reverb;
    float ReverbDelay;
    float ModulationTime;
    float ModulationDepth;
    float HFReference;
    float LFReference;
    float Diffusion;
    float Density;
    unsigned int Flags;
};

// How much of a channel reaches the 3D reverbs (Room) and the dry mix (Direct), in millibels.
struct FMOD_REVERB_CHANNELPROPERTIES
{
    int Direct;
    int Room;
    unsigned int Flags;
    int Instance;
};

typedef FMOD_RESULT (*FMOD_FILE_OPENCALLBACK)(const char* name, int unicode, unsigned int* filesize, void** handle, void** userdata);
typedef FMOD_RESULT (*FMOD_FILE_CLOSECALLBACK)(void* handle, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_READCALLBACK)(void* handle, void* buffer, unsigned int sizebytes, unsigned int* bytesread, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_SEEKCALLBACK)(void* handle, unsigned int pos, void* userdata);
// Asynchronous reads are not offered: the kit reads through the four calls above.
typedef FMOD_RESULT (*FMOD_FILE_ASYNCREADCALLBACK)(void* info, void* userdata);
typedef FMOD_RESULT (*FMOD_FILE_ASYNCCANCELCALLBACK)(void* handle, void* userdata);

typedef void* (*FMOD_MEMORY_ALLOCCALLBACK)(unsigned int size, FMOD_MEMORY_TYPE type);
typedef void* (*FMOD_MEMORY_REALLOCCALLBACK)(void* ptr, unsigned int size, FMOD_MEMORY_TYPE type);
typedef void (*FMOD_MEMORY_FREECALLBACK)(void* ptr, FMOD_MEMORY_TYPE type);

typedef FMOD_RESULT (*FMOD_SOUND_PCMREADCALLBACK)(FMOD_SOUND* sound, void* data, unsigned int datalen);
typedef FMOD_RESULT (*FMOD_SOUND_PCMSETPOSCALLBACK)(FMOD_SOUND* sound, int subsound, unsigned int position, FMOD_TIMEUNIT postype);
typedef FMOD_RESULT (*FMOD_CHANNEL_CALLBACK)(FMOD_CHANNEL* channel, FMOD_CHANNEL_CALLBACKTYPE type, void* commanddata1, void* commanddata2);
typedef FMOD_RESULT (*FMOD_SYSTEM_CALLBACK)(FMOD_SYSTEM* system, FMOD_SYSTEM_CALLBACKTYPE type, void* commanddata1, void* commanddata2);
typedef float (*FMOD_3D_ROLLOFFCALLBACK)(FMOD_CHANNEL* channel, float distance);

// How a sound is made: every field the caller does not use stays zero. cbsize is the size of
// this record; 136 bytes in the i386 product.
struct FMOD_CREATESOUNDEXINFO
{
    int cbsize;
    // Bytes to read from the file or memory (0: to the end); for FMOD_OPENUSER the sound's size.
    unsigned int length;
    // Where the data starts in the file.
    unsigned int fileoffset;
    // Channels, rate and format of user and raw data.
    int numchannels;
    int defaultfrequency;
    FMOD_SOUND_FORMAT format;
    // Frames a stream decodes ahead at a time (0: the kit's default).
    unsigned int decodebuffersize;
    // User sounds only: that many subsounds of the same description under one parent.
    int numsubsounds;
    FMOD_SOUND_PCMREADCALLBACK pcmreadcallback;
    FMOD_SOUND_PCMSETPOSCALLBACK pcmsetposcallback;
    // The sound's user data from the start (Sound::getUserData answers it).
    void* userdata;
    FMOD_SOUND_TYPE suggestedsoundtype;
    // File calls for this sound alone, instead of the system's.
    FMOD_FILE_OPENCALLBACK useropen;
    FMOD_FILE_CLOSECALLBACK userclose;
    FMOD_FILE_READCALLBACK userread;
    FMOD_FILE_SEEKCALLBACK userseek;
    // Room for later fields, zero.
    unsigned int reserved[18];
};
#if defined(__i386__)
static_assert(sizeof(FMOD_CREATESOUNDEXINFO) == 136, "the sound-creation record is 136 bytes on the i386 product");
#endif

// The state a DSP's callbacks receive: the unit, and the data its create callback kept.
struct FMOD_DSP_STATE
{
    FMOD_DSP* instance;
    void* plugindata;
};

typedef FMOD_RESULT (*FMOD_DSP_CREATECALLBACK)(FMOD_DSP_STATE* dsp_state);
typedef FMOD_RESULT (*FMOD_DSP_RELEASECALLBACK)(FMOD_DSP_STATE* dsp_state);
typedef FMOD_RESULT (*FMOD_DSP_RESETCALLBACK)(FMOD_DSP_STATE* dsp_state);
// Runs on the mixer thread: length frames of inchannels interleaved floats in, outchannels out.
typedef FMOD_RESULT (*FMOD_DSP_READCALLBACK)(FMOD_DSP_STATE* dsp_state, float* inbuffer, float* outbuffer, unsigned int length,
    int inchannels, int outchannels);
typedef FMOD_RESULT (*FMOD_DSP_SETPOSITIONCALLBACK)(FMOD_DSP_STATE* dsp_state, unsigned int pos);
typedef FMOD_RESULT (*FMOD_DSP_SETPARAMCALLBACK)(FMOD_DSP_STATE* dsp_state, int index, float value);
typedef FMOD_RESULT (*FMOD_DSP_GETPARAMCALLBACK)(FMOD_DSP_STATE* dsp_state, int index, float* value, char* valuestr);

struct FMOD_DSP_PARAMETERDESC
{
    float min;
    float max;
    float defaultval;
    char name[16];
    char label[16];
    const char* description;
};

struct FMOD_DSP_DESCRIPTION
{
    char name[32];
    unsigned int version;
    // 0: the unit processes what it is given; otherwise a generator's channel count (playDSP).
    int channels;
    FMOD_DSP_CREATECALLBACK create;
    FMOD_DSP_RELEASECALLBACK release;
    FMOD_DSP_RESETCALLBACK reset;
    FMOD_DSP_READCALLBACK read;
    FMOD_DSP_SETPOSITIONCALLBACK setposition;
    int numparameters;
    FMOD_DSP_PARAMETERDESC* paramdesc;
    FMOD_DSP_SETPARAMCALLBACK setparameter;
    FMOD_DSP_GETPARAMCALLBACK getparameter;
    // The unit's user data from the start (DSP::getUserData answers it).
    void* userdata;
};

struct FMOD_OUTPUT_STATE;
// Mixes length frames of the output's channels, as floats, into buffer.
typedef FMOD_RESULT (*FMOD_OUTPUT_READFROMMIXER)(FMOD_OUTPUT_STATE* output_state, void* buffer, unsigned int length);

// What an output plug-in sees: its own data and the call that pulls mixed blocks.
struct FMOD_OUTPUT_STATE
{
    void* plugindata;
    FMOD_OUTPUT_READFROMMIXER readfrommixer;
};

typedef FMOD_RESULT (*FMOD_OUTPUT_GETNUMDRIVERSCALLBACK)(FMOD_OUTPUT_STATE* output_state, int* numdrivers);
typedef FMOD_RESULT (*FMOD_OUTPUT_GETDRIVERNAMECALLBACK)(FMOD_OUTPUT_STATE* output_state, int id, char* name, int namelen);
// rate and format may be changed by the plug-in; the mixer follows them.
typedef FMOD_RESULT (*FMOD_OUTPUT_INITCALLBACK)(FMOD_OUTPUT_STATE* output_state, int selecteddriver, FMOD_INITFLAGS flags,
    int* outputrate, int outputchannels, FMOD_SOUND_FORMAT* outputformat, int dspbufferlength, int dspnumbuffers,
    void* extradriverdata);
typedef FMOD_RESULT (*FMOD_OUTPUT_CLOSECALLBACK)(FMOD_OUTPUT_STATE* output_state);
// Polling outputs only: one mixed block of length frames, to be played.
typedef FMOD_RESULT (*FMOD_OUTPUT_WRITECALLBACK)(FMOD_OUTPUT_STATE* output_state, const float* buffer, unsigned int length, int channels);

struct FMOD_OUTPUT_DESCRIPTION
{
    const char* name;
    unsigned int version;
    // 0: nothing mixes until the plug-in calls readfrommixer; otherwise the kit mixes in real
    // time and hands each block to write.
    int polling;
    FMOD_OUTPUT_GETNUMDRIVERSCALLBACK getnumdrivers;
    FMOD_OUTPUT_GETDRIVERNAMECALLBACK getdrivername;
    FMOD_OUTPUT_INITCALLBACK init;
    FMOD_OUTPUT_CLOSECALLBACK close;
    FMOD_OUTPUT_WRITECALLBACK write;
};
