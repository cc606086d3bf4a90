/*
 * Plays a sound file to its end. sndPlaySoundA turns the DOS path into a native one and hands it
 * to Play. Play opens the file with libsndfile, opens the default ALSA playback device and sets it
 * to the file's channel count and rate as interleaved 16-bit samples. It then writes the decoded
 * frames chunk by chunk and drains the device. SoundFile and PcmDevice own the two handles and
 * close them on every return, so each early failure just returns false and the caller gets 0.
 */
#include "platform/sound.h"

#include <alsa/asoundlib.h>
#include <sndfile.h>

#include <cstdarg>
#include <mutex>
#include <vector>

#include "platform/dos_path.h"

namespace tarvolin::platform {
namespace {

// The sound library prints its own complaints (no card, bad configuration);
// playback reports nothing, so they are dropped.
void SilentAlsaErrors(const char* /*file*/, int /*line*/, const char* /*function*/, int /*err*/,
                      const char* /*fmt*/, ...) {}

// The handler is installed once per process; call_once keeps two first plays on different threads
// from both setting the library's process-wide handler.
void SilenceAlsa() {
  static std::once_flag once;
  std::call_once(once, [] { snd_lib_error_set_handler(&SilentAlsaErrors); });
}

class SoundFile {
 public:
  explicit SoundFile(const std::string& path) { handle_ = sf_open(path.c_str(), SFM_READ, &info_); }
  ~SoundFile() {
    if (handle_ != nullptr) sf_close(handle_);
  }
  SoundFile(const SoundFile&) = delete;
  SoundFile& operator=(const SoundFile&) = delete;

  // A file that opened but reports no channels or a zero rate is refused here, since both values
  // size the sample buffer and configure the device.
  bool Ok() const { return handle_ != nullptr && info_.channels > 0 && info_.samplerate > 0; }
  const SF_INFO& Info() const { return info_; }
  SNDFILE* Handle() const { return handle_; }

 private:
  SF_INFO info_{};
  SNDFILE* handle_ = nullptr;
};

class PcmDevice {
 public:
  PcmDevice() {
    // Opened without waiting, so a busy device fails at once; writes then wait.
    if (snd_pcm_open(&pcm_, "default", SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0) {
      pcm_ = nullptr;
    } else if (snd_pcm_nonblock(pcm_, 0) < 0) {
      Close();
    }
  }
  ~PcmDevice() { Close(); }
  PcmDevice(const PcmDevice&) = delete;
  PcmDevice& operator=(const PcmDevice&) = delete;

  snd_pcm_t* Handle() const { return pcm_; }

 private:
  void Close() {
    if (pcm_ != nullptr) snd_pcm_close(pcm_);
    pcm_ = nullptr;
  }
  snd_pcm_t* pcm_ = nullptr;
};

constexpr unsigned kLatencyMicros = 200000;
constexpr sf_count_t kChunkFrames = 4096;

bool Play(const std::string& path) {
  SoundFile file(path);
  if (!file.Ok()) return false;
  const SF_INFO& info = file.Info();
  // Floating-point files are scaled to the full 16-bit range when read as shorts, instead of being
  // truncated from their -1..1 values.
  sf_command(file.Handle(), SFC_SET_SCALE_FLOAT_INT_READ, nullptr, SF_TRUE);

  SilenceAlsa();
  PcmDevice device;
  snd_pcm_t* pcm = device.Handle();
  if (pcm == nullptr) return false;
  // The 1 lets ALSA resample when the device lacks the file's rate; kLatencyMicros asks for 0.2 s
  // of buffering.
  if (snd_pcm_set_params(pcm, SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED,
                         static_cast<unsigned>(info.channels),
                         static_cast<unsigned>(info.samplerate), 1, kLatencyMicros) < 0) {
    return false;
  }

  // One chunk of interleaved samples: for a stereo file, 4096 frames × 2 channels = 8192 shorts.
  std::vector<short> samples(static_cast<std::size_t>(kChunkFrames * info.channels));
  sf_count_t frames;
  while ((frames = sf_readf_short(file.Handle(), samples.data(), kChunkFrames)) > 0) {
    const short* at = samples.data();
    while (frames > 0) {
      // writei may accept fewer frames than offered; the remainder goes out on the next pass of
      // this loop.
      snd_pcm_sframes_t written = snd_pcm_writei(pcm, at, static_cast<snd_pcm_uframes_t>(frames));
      if (written < 0) {
        // An underrun or suspend is recovered silently and the same frames are offered again; an
        // error that recovery cannot clear ends playback with false.
        if (snd_pcm_recover(pcm, static_cast<int>(written), 1) < 0) return false;
        continue;
      }
      frames -= written;
      // The pointer moves by samples, not frames: 100 frames written in stereo advance it 200
      // shorts.
      at += written * info.channels;
    }
  }
  // Drain blocks until the buffered frames have been heard, which is what makes the call return
  // only after the sound ends.
  return snd_pcm_drain(pcm) >= 0;
}

}  // namespace

std::int32_t sndPlaySoundA(const char* file, std::uint32_t /*flags*/) {
  // A null or empty name plays nothing and returns 0.
  if (file == nullptr || *file == '\0') return 0;
  return Play(ToNativePath(file)) ? 1 : 0;
}

void SystemSound::PlaySync(const std::string& file) { sndPlaySoundA(file.c_str(), 0); }

}  // namespace tarvolin::platform
