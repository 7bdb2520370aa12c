// The texts of the documents, the audio and MIDI devices and the recognition: error messages that reach the
// user's error boxes, and the captions of their progress dialogs.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "audio/AudioStreamACM.h"
#include "audio/NotesPlayer.h"
#include "audio/WaveExpansionTask.h"
#include "audio/WaveFileWriter.h"
#include "audio/WavePlayer.h"
#include "audio/WaveReader.h"
#include "audio/WaveRecorder.h"
#include "core/FileReplace.h"
#include "core/ObjectFile.h"
#include "core/TAllPluginData.h"
#include "core/TBaseStream.h"
#include "core/halgdat.h"
#include "core/hfile.h"
#include "core/iLongOperation.h"
#include "documents/TGSData.h"
#include "documents/TMidData.h"
#include "documents/TQUILState.h"
#include "documents/TWavData.h"
#include "documents/TWinData.h"
#include "documents/hNEData.h"
#include "documents/hNTData.h"
#include "documents/notation/ScoreLayout.h"
#include "platform/mm/Devices.h"
#include "platform/registry/RegistryFile.h"
#include "platform/mm/MmSystem.h"
#include "platform/mm/Synth.h"
#include "platform/mm/WaveIn.h"
#include "platform/mm/WaveOut.h"
#include "recognition/AnalyzeAudio.h"
#include "recognition/NoteSearch.h"
#include "recognition/Stages.h"
#include "recognition/TProcessorPlugin.h"
#include "recognition/network/NetworkModel.h"
#include "tests/texts/UserTexts.h"

namespace usertexts {

namespace {

// The message of a recognition setting set out of its range.
std::string RangeMessage(TAlgParam id) {
  // A fresh settings object is asked to take row.max + 1, one step above the parameter's top, and
  // SetValue is expected to throw. The exception's text is the message the row compares. If a
  // parameter's row has a max of 200, the call asks for 201; for an on/off parameter whose max is
  // 1, it asks for 2.
  halgdat settings;
  const TAlgParamRow& row = AlgParamRow(id);
  try {
    settings.Item(id).SetValue(row.max + 1);
  } catch (const std::exception& e) {
    return e.what();
  }
  // An accepted value yields "(accepted)", which matches no expected text, so a range check that
  // stops refusing makes its row fail instead of passing silently.
  return "(accepted)";
}

std::string EqualizerRangeMessage() {
  halgdat settings;
  int gains[kEqualizerBands];
  // The current gains are read first, so that only band 0 is out of range. It is set to 1001, one
  // above the 0..1000 the message names, and every other band keeps the value GetEqualizer gave.
  settings.GetEqualizer(gains);
  gains[0] = 1001;
  try {
    settings.SetEqualizer(gains);
  } catch (const std::exception& e) {
    return e.what();
  }
  return "(accepted)";
}

// The error of saving an object where no file can be made, and of loading one that does not exist.
std::string SaveError(const std::string& path) {
  halgdat object;
  std::string error;
  // The folder of the path does not exist, so the file cannot be created. The error string
  // receives the message with the path in angle brackets and, on the next line, the system's
  // reason.
  SaveObjectToFile(path.c_str(), object, error);
  return error;
}
std::string LoadError(const std::string& path) {
  halgdat object;
  std::string error;
  // Loading from a path that does not exist fills the error with the read form of the same
  // message, the system's reason on its second line.
  LoadObjectFromFile(path.c_str(), object, error);
  return error;
}

std::string WriterError(uint32_t rate, uint16_t channels, uint16_t bits) {
  TWaveFileWriter writer;
  // The folder does not exist, so with a valid format (22050, 1, 16) the open itself fails. The
  // rows for a zero rate, zero channels and 12 bits expect the format message instead, so the
  // format is refused before any file is tried.
  writer.Open("/nonexistent-folder/take.wav", rate, channels, bits);
  return writer.ErrorText();
}

// The registry's refusal of a store larger than any registry, its folder written "DIR".
std::string RegistryTooLargeText() {
  char folder[] = "/tmp/rz-texts-XXXXXX";
  // mkdtemp rewrites the X's of the array in place, so folder holds the real name afterwards.
  if (!mkdtemp(folder)) return "(no temporary folder)";
  const std::string store = std::string(folder) + "/registry";
  const int fd = open(store.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
  // Resizing an empty file to one byte above kMaxRegistryFileBytes makes a sparse file that needs
  // no disk space for its data: 67108865 bytes against the 67108864 the message names. If either
  // the open or the resize fails, made is false and the text stays "(no sparse file)".
  const bool made = fd >= 0 && ftruncate(fd, off_t(platform::kMaxRegistryFileBytes) + 1) == 0;
  if (fd >= 0) close(fd);
  std::string text = "(no sparse file)";
  if (made) {
    platform::RegistryKey root;
    platform::LoadRegistryFile(store, root, text);
    // The folder's random name is replaced by DIR so the message can be compared with a fixed
    // text. Only its first occurrence is replaced.
    const size_t at = text.find(folder);
    if (at != std::string::npos) text.replace(at, std::strlen(folder), "DIR");
  }
  // The file and the folder are removed whether or not the store was made, and failures of either
  // call are ignored.
  unlink(store.c_str());
  rmdir(folder);
  return text;
}

std::string RegistryNoFileText() {
  platform::RegistryKey root;
  std::string text;
  // /dev/null exists but is a device, not a regular file, so the loader refuses it with the
  // message the row expects and reads no settings.
  platform::LoadRegistryFile("/dev/null", root, text);
  return text;
}

std::string WriterOpenTwiceError() {
  char path[] = "/tmp/rz-texts-XXXXXX";
  // mkstemp both creates and opens the file. The descriptor is closed at once because the writer
  // opens the file by its path.
  const int fd = mkstemp(path);
  if (fd < 0) return "(no temporary file)";
  close(fd);
  TWaveFileWriter writer;
  writer.Open(path, 22050, 1, 16);
  // The second Open on a writer that is already open produces the "already open" error read below.
  // The writer is then abandoned, and the file is unlinked.
  writer.Open(path, 22050, 1, 16);
  const std::string text = writer.ErrorText();
  writer.Abandon();
  unlink(path);
  return text;
}

std::string RecorderFormatError(uint32_t rate, uint16_t channels, uint16_t bits, bool processor) {
  TWaveFileRecorder consumer;
  TWaveRecorder recorder(100);
  // With processor false the consumer passed is null, which the row for a null WaveProcessor
  // expects. The text is read only after Start, so the row sees the refusal whether SetFormat or
  // Start makes it.
  recorder.SetFormat(rate, channels, bits, processor ? &consumer : nullptr);
  recorder.Start();
  return recorder.GetErrorText();
}

std::string Untitled(const char* baseName) {
  TQUILState* previous = GetQUILState();
  // The application's state is set aside, and the title is built with none. The previous state is
  // put back before returning, so later rows see it unchanged.
  SetQUILState(nullptr);
  TPtr<TMidData> document = TPtr<TMidData>::New();
  document->baseName = baseName;
  // With base name "RealTime" and number 3, the title the row expects is "Не сохраненный
  // \"RealTime.mid\" #3". GetTitle adds the .mid of a MIDI document and the number after #.
  document->untitledNumber = 3;
  const std::string title = document->GetTitle();
  SetQUILState(previous);
  return title;
}

}  // namespace

TTable DocumentTexts() {
  // The first rows compare constants directly. Those that need a path, such as the object-file,
  // registry and damaged-addition rows, call a function that builds the message with the path
  // given.
  TTable t = {
      {"archive: a stream that ends", "Не удается прочесть байт из потока.", [] { return std::string(kStreamReadErrorText); }},
      {"archive: unknown record", "Неизвестный идентификатор формата данных", [] { return std::string(kUnknownIdText); }},
      {"archive: unknown version", "Неизвестная версия формата данных", [] { return std::string(kUnknownVersionText); }},
      {"archive: shared pointer not found", "Ссылка не найдена.", [] { return std::string(kPtrNotFoundText); }},
      {"archive: shared pointer tag", "Несовпадение идентификаторов.", [] { return std::string(kPtrTagMismatchText); }},
      {"archive: bad data", "Неправильный формат данных", [] { return std::string(kBadDataFormatText); }},
      // The system's reason (strerror's words) on the line below.
      {"object file: cannot create",
       "Не удается открыть файл </nonexistent-folder/a.gs> для записи.\nNo such file or directory",
       [] { return SaveError("/nonexistent-folder/a.gs"); }},
      {"object file: cannot open",
       "Не удается открыть файл </nonexistent-folder/a.gs> для чтения.\nNo such file or directory",
       [] { return LoadError("/nonexistent-folder/a.gs"); }},
      {"object file and rz-decode: a write that failed", "Запись файла </music/a.gs> не удалась.",
       [] { return WriteFailedText("/music/a.gs"); }},
      // The reason line of a save that does not follow a link (in place of strerror's words).
      {"every save: another user's link in a shared folder",
       "Ссылка </tmp/trap.wav> лежит в общей папке и принадлежит другому пользователю: сохранение по ней не выполняется.",
       [] { return ForeignLinkReason("/tmp/trap.wav"); }},
      {"registry: a store that is no file", "Файл настроек </dev/null> не является обычным файлом: настройки не прочитаны.",
       RegistryNoFileText},
      {"registry: a store larger than any registry",
       "Файл настроек <DIR/registry> занимает 67108865 байт, больше, чем бывает у настроек (67108864 байт): настройки не прочитаны.",
       RegistryTooLargeText},
      {"plugin states: registry read", "Ошибка чтения из реестра программы", [] { return std::string(kRegistryReadErrorText); }},
      {"plugin states: registry write", "Ошибка записи в реестр программы", [] { return std::string(kRegistryWriteErrorText); }},
      {"open documents: unknown kind", "Неизвестный тип данных", [] { return std::string(kUnknownDataKindText); }},
      {"document: untitled title", "Не сохраненный \"RealTime.mid\" #3", [] { return Untitled("RealTime"); }},
      {"sheet music: too many bars", "Ноты не помещаются в партитуру: больше 100000 тактов.",
       [] { return std::string(notation::kScoreTooLongText); }},
      {"audio document: cannot open", "Ошибка открытия файла", [] { return std::string(kOpenFileErrorText); }},
      {"audio document: unsupported", "Данный тип файла не поддерживается", [] { return std::string(kUnsupportedFileText); }},
      {"audio document: length differs", "Длина файла отличается от оригинальной", [] { return std::string(kLengthDiffersText); }},
      {"audio document: no samples", "Аудио-файл отсутствует", [] { return std::string(kNoAudioFileText); }},
      {"audio document: relink caption", "Ошибка открытия исходного файла", [] { return std::string(kSourceErrorCaption); }},
      {"GS document: read", "Ошибка чтения файла GS. ", [] { return std::string(kGSReadErrorText); }},
      {"GS document: write", "Ошибка записи файла GS. ", [] { return std::string(kGSWriteErrorText); }},
      {"MIDI document: read", "Ошибка чтения MIDI-файла", [] { return std::string(kMidiReadErrorText); }},
      {"MAP document: read", "Ошибка чтения файла MAP. ", [] { return std::string(kMapReadErrorText); }},
      {"MAP document: write", "Ошибка записи файла MAP. ", [] { return std::string(kMapWriteErrorText); }},
      {"note-editor document: read", "Ошибка чтения файла Редактор Radedeza. ",
       [] { return std::string(kNoteEditorReadErrorText); }},
      {"note-editor document: write", "Ошибка записи файла Редактор Radedeza. ",
       [] { return std::string(kNoteEditorWriteErrorText); }},
      {"note-editor document: damaged addition",
       "Дополнение файла <a.wne> повреждено и не прочитано: ноты открыты без него.",
       [] { return DamagedAdditionText("a.wne"); }},
      {"temporary files: too many", "Слишком много временных файлов", [] { return std::string(kTooManyTempFilesText); }},
      {"temporary files: cannot create", "Не удается создать временный файл", [] { return std::string(kCannotCreateTempFileText); }},
      {"long task: cancelled", "Действие было отменено пользователем.", [] { return std::string(kCancelledByUserText); }},
      {"long task: unknown failure", "Неизвестная ошибка.", [] { return std::string(kUnknownErrorText); }},
      {"long task: no thread", "Не удается создать новую нить.", [] { return std::string(kThreadStartFailedText); }},
      {"progress dialog: pause button", "Пауза", [] { return std::string(kPauseCaption); }},
      {"progress dialog: continue button", "Продолжить", [] { return std::string(kContinueCaption); }},
      {"progress dialog: cancel button", "Отменить", [] { return std::string(kCancelCaption); }},
      {"recognition settings: equalizer range", "Коэффициент эквалайзера должен быть в диапазоне 0..1000",
       [] { return EqualizerRangeMessage(); }},
      {"recognition settings: unknown parameter", "Неизвестный параметр в данных алгоритма",
       [] { return std::string(kUnknownAlgParamText); }},
  };
  // The range messages of the recognition settings, in the order of their parameters.
  const char* const ranges[kAlgParamCount] = {
      "Установлен неправильный метод преобразования Звук->Тон",
      "Временной шаг должен лежать в диапазоне 7..200",
      "Временной сдвиг басов для БПФ должен лежать в диапазоне 0..100",
      "Временной сдвиг басов для Сенсоров должен лежать в диапазоне 0..100",
      "Временной сдвиг басов для Улуч. Сенсоров должен лежать в диапазоне 0..100",
      "Автоподстройка для Улуч. Сенсоров должна быть 1(true) или 0(false)",
      "Фильтр гармоник для Улуч. Сенсоров должен быть либо 1(true) либо 0(false)",
      "Однголосье для Улуч. Сенсоров должно быть 1(true) или 0(false)",
      "Временной сдвиг басов для Корреляторов должен лежать в диапазоне 0..100",
      "Автоподстройка для Корреляторов должна быть 1(true) или 0(false)",
      "Установлен неправильный метод преобразования Тон->MIDI",
      "Минимальная длина ноты должна лежать в диапазоне 7..2000",
      "Единственный трек должен быть 1(true) либо 0(false)",
      "Инструмент должен быть в диапазоне 0..127",
      "Полифония для Локального должна быть в диапазоне 1..9",
      "Полифония для Пикового должна быть в диапазоне 1..18",
      "Темп MIDI должен быть в диапазоне 30..250",
      "Установлен неправильный размер MIDI",
      "Установлен неправильный размер MIDI",
      "Установлена неправильная тональность MIDI",
      "Минорная тональность MIDI должна быть 1(минор) или 0(мажор)",
  };
  // One row per parameter from 0 up to kAlgParamCount - 1, each matched by index to the array
  // above. An initializer list longer than kAlgParamCount would not compile. Entries 17 and 18
  // hold the same words, and each still gets its own row, so each parameter's check is run.
  for (int id = 0; id < kAlgParamCount; ++id)
    t.push_back({"recognition settings: range of parameter " + std::to_string(id), ranges[id],
                 [id] { return RangeMessage(static_cast<TAlgParam>(id)); }});
  // The network's parameters and the two beat-tracker switches are named by their enumerators,
  // each with its own row name.
  t.push_back({"recognition settings: range of the network's onset threshold",
               "Порог начала ноты для Нейросети должен лежать в диапазоне 0,01..0,99",
               [] { return RangeMessage(apNetOnset); }});
  t.push_back({"recognition settings: range of the network's frame threshold",
               "Порог звучания ноты для Нейросети должен лежать в диапазоне 0,01..0,99",
               [] { return RangeMessage(apNetFrame); }});
  t.push_back({"recognition settings: range of the network's shortest note",
               "Кратчайшая нота для Нейросети должна лежать в диапазоне 1..200 кадров",
               [] { return RangeMessage(apNetMinNote); }});
  t.push_back({"recognition settings: range of the network's choice of notes",
               "Ноты Нейросети должны быть 0 (улучшенные) или 1 (как basic-pitch)",
               [] { return RangeMessage(apNetNotes); }});
  t.push_back({"recognition settings: the beat tracker's switch for the network",
               "Поиск такта и темпа включается значением 1 и выключается значением 0",
               [] { return RangeMessage(apNetBeats); }});
  // apBeats and apNetBeats share one message. Two rows keep both parameters' range checks under
  // test.
  t.push_back({"recognition settings: the beat tracker's switch for the other methods",
               "Поиск такта и темпа включается значением 1 и выключается значением 0",
               [] { return RangeMessage(apBeats); }});
  t.push_back({"recognition settings: range of the network's pitch bends",
               "Изгибы высоты Нейросети должны быть 1 (вкл.) или 0 (выкл.)",
               [] { return RangeMessage(apNetBends); }});
  // The caller receives the fixed rows first, then the indexed parameters, then the named ones.
  return t;
}

TTable AudioTexts() {
  // Device-facing rows drive a real player or recorder into its error and read the text it
  // reports, rather than comparing a constant.
  TTable t = {
      {"note player: state", "Некорректное состояние секвенцера.", [] { return std::string(TNotesPlayer::kBadStateText); }},
      {"note player: timer", "Не удается запустить таймер.", [] { return std::string(TNotesPlayer::kNoTimerText); }},
      {"note player: timer event", "Не удается установить событие таймера.",
       [] { return std::string(TNotesPlayer::kNoTimerEventText); }},
      {"wave player: not open", "Неправильное состояние.", [] {
         TWavePlayer player;
         // A player that was never opened is paused, which provokes the state error.
         player.Pause();
         return player.GetErrorText();
       }},
      {"wave player: device", "Идентификатор устройства вне диапазона.",
       [] {
         TWavePlayer player;
         // Device number 100000 lies beyond any listed device, so the player reports the
         // out-of-range identifier.
         player.SetDevice(100000);
         return player.GetErrorText();
       }},
      {"wave recorder: rate", "Нулевой SamplesPerSec.", [] { return RecorderFormatError(0, 1, 16, true); }},
      {"wave recorder: channels", "Нуль каналов.", [] { return RecorderFormatError(22050, 0, 16, true); }},
      {"wave recorder: bits", "Некорректный BitsPerSample.", [] { return RecorderFormatError(22050, 1, 12, true); }},
      {"wave recorder: consumer", "Нулевой WaveProcessor.", [] { return RecorderFormatError(22050, 1, 16, false); }},
      {"wave recorder: device", "Идентификатор устройства вне диапазона.",
       [] {
         TWaveRecorder recorder(100);
         // The recorder is given the same out-of-range device number, and its text is read without
         // starting it.
         recorder.SetDevice(100000);
         return recorder.GetErrorText();
       }},
      {"file recorder: record before prepare", "Запись не подготовлена.",
       [] {
         TWaveFileRecorder recorder;
         // Record is called before Prepare, so the recorder refuses it with the not-prepared
         // message.
         recorder.Record();
         return recorder.ErrorText();
       }},
      {"file recorder: the file cannot be made",
       "Не удается открыть файл </nonexistent-folder/take.wav> для записи.\nNo such file or directory",
       [] {
         const platform::DeviceSettings previous = platform::GetDeviceSettings();
         platform::DeviceSettings sine;
         sine.alsa = false;
         sine.virtualDevices = true;
         // The device settings are switched to virtual devices without ALSA, so Prepare gets as
         // far as creating the file even on a machine with no sound hardware.
         platform::SetDeviceSettings(sine);
         std::string shown;
         {
           TWaveFileRecorder recorder;
           recorder.Prepare("/nonexistent-folder/take.wav", 22050, 1, 16);
           shown = recorder.ErrorText();
         }
         platform::SetDeviceSettings(previous);
         return shown;
       }},
      {"WAV writer: already open", "Файл уже открыт.", [] { return WriterOpenTwiceError(); }},
      {"WAV writer: rate", "Некорректное число отсчетов в секунду.", [] { return WriterError(0, 1, 16); }},
      {"WAV writer: channels", "Некорректное количество каналов.", [] { return WriterError(22050, 0, 16); }},
      {"WAV writer: bits", "Некорректное число бит на отсчет.", [] { return WriterError(22050, 1, 12); }},
      {"WAV writer: cannot create", "Не удается открыть файл для записи.", [] { return WriterError(22050, 1, 16); }},
      {"audio expansion: caption", "Развертывание исходных данных...", [] { return std::string(kExpandCaption); }},
      {"audio saving: caption", "Сохранение аудио-файла в...", [] { return std::string(kSaveAudioCaption); }},
      {"audio saving: cannot write the target", "Не удается открыть файл </music/read-only/a.wav> для записи.",
       [] { return CannotWriteTargetText("/music/read-only/a.wav"); }},
      {"audio expansion: no room for the temporary file",
       "Недостаточно места на диске: развертывание займет 152 МБ в папке </home/u/.cache/ro-zaru>, а свободно 3 МБ.",
       [] { return NoRoomForExpansionText("/home/u/.cache/ro-zaru", 158791348, 3u << 20); }},
      {"compressed WAV: codec", "Системе не удается открыть драйвер ACM. Возможно он занят.",
       [] { return std::string(TAudioStreamACM::kOpenFailedText); }},
      {"audio file reader: a file of libavformat refused, named, with the libraries' reason",
       "Испорченный аудио-файл. </music/x.flac>\nДанные файла не читаются: файл повреждён или не того формата",
       [] { return TWaveReader::LibavRefusalText("/music/x.flac", "Данные файла не читаются: файл повреждён или не того формата"); }},
      {"audio file reader: a file of libavformat too long for the format asked, named, with the way out",
       "Аудио-файл слишком длинный. </music/x.flac>\n"
       "В этом формате его отсчеты не помещаются в 4 ГБ: откройте его в моно или с меньшей частотой.",
       [] { return TWaveReader::TooLongText("/music/x.flac"); }},
  };
  // The array is indexed by the reader's error number, from 0 to kErrorCount - 1, and sized by
  // kErrorCount.
  const char* const reader[TWaveReader::kErrorCount] = {
      "Файл уже идентифицирован.",
      "Файл не идентифицирован.",
      "Некорректное число отсчетов в секунду.",
      "Некорректное количество каналов.",
      "Некорректное число бит на отсчет.",
      "Попытка открыть файл не удалась.",
      "Нет памяти.",
      "Неизвестное расширение аудио-файла.",
      "Испорченный аудио-файл.",
      "Формат аудио-файла не поддерживается.",
      "Попытка открыть CD-дисковод не удалась.",
  };
  for (int e = 0; e < TWaveReader::kErrorCount; ++e)
    t.push_back({"audio file reader: error " + std::to_string(e), reader[e],
                 [e] { return TWaveReader::ErrorText(static_cast<TWaveReader::TError>(e)); }});
  // The device errors, as the players and the recorder report them.
  using platform::MMRESULT;
  // Each common code is checked against the wave-out, wave-in and MIDI-out text functions. Code
  // 999 is not in the list, and it checks the fallback text that quotes the number.
  const std::pair<MMRESULT, const char*> common[] = {
      {platform::MMSYSERR_NOERROR, "Ошибки нет."},
      {platform::MMSYSERR_ERROR, "Неизвестная ошибка устройства."},
      {platform::MMSYSERR_BADDEVICEID, "Устройство с таким номером не найдено."},
      {platform::MMSYSERR_NOTENABLED, "Драйвер устройства не включен."},
      {platform::MMSYSERR_ALLOCATED, "Устройство уже занято другой программой."},
      {platform::MMSYSERR_INVALHANDLE, "Неверный дескриптор устройства."},
      {platform::MMSYSERR_NODRIVER, "В системе нет драйвера устройства."},
      {platform::MMSYSERR_NOMEM, "Недостаточно памяти для работы устройства."},
      {platform::MMSYSERR_NOTSUPPORTED, "Устройство не поддерживает эту функцию."},
      {platform::MMSYSERR_INVALFLAG, "Передан неверный флаг."},
      {platform::MMSYSERR_INVALPARAM, "Передан неверный параметр."},
      {999, "Неизвестный код ошибки устройства (999)."},
  };
  for (auto [code, text] : common) {
    t.push_back({"wave out: code " + std::to_string(code), text, [c = code] { return platform::WaveOutGetErrorText(c); }});
    t.push_back({"wave in: code " + std::to_string(code), text, [c = code] { return platform::WaveInGetErrorText(c); }});
    t.push_back({"MIDI out: code " + std::to_string(code), text, [c = code] { return platform::MidiOutGetErrorText(c); }});
  }
  // These codes are checked for wave out and wave in only.
  const std::pair<MMRESULT, const char*> wave[] = {
      {platform::WAVERR_BADFORMAT, "Устройство не поддерживает этот формат звука."},
      {platform::WAVERR_STILLPLAYING, "Устройство еще работает с буферами."},
      {platform::WAVERR_UNPREPARED, "Буфер не подготовлен."},
  };
  for (auto [code, text] : wave) {
    t.push_back({"wave out: code " + std::to_string(code), text, [c = code] { return platform::WaveOutGetErrorText(c); }});
    t.push_back({"wave in: code " + std::to_string(code), text, [c = code] { return platform::WaveInGetErrorText(c); }});
  }
  t.push_back({"MIDI out: device busy", "Устройство MIDI занято.",
               [] { return platform::MidiOutGetErrorText(platform::MIDIERR_NOTREADY); }});
  // This text is the name the embedded synthesizer shows in the device lists.
  t.push_back({"MIDI out: the embedded synthesizer in the device lists", "FluidSynth",
               [] { return std::string(platform::kSynthName); }});
  t.push_back({"MIDI out: no synthesizer and no soundfont",
               "Для вывода MIDI нет синтезатора: встроенному синтезатору FluidSynth не найден звуковой шрифт General "
               "MIDI. Установите пакет fluid-soundfont-gm (или timgm6mb-soundfont), укажите файл .sf2 в переменной "
               "окружения RZ_SOUNDFONT или запустите синтезатор с портом секвенсора ALSA (fluidsynth, timidity).",
               [] { return platform::MidiOutGetErrorText(platform::MIDIERR_NOSOUNDFONT); }});
  // The device's name and the reason from the common table are joined into one message: the name
  // after "устройство вывода звука", the reason after the colon.
  t.push_back({"MIDI out: the synthesizer's output does not open",
               "Синтезатор FluidSynth не может открыть устройство вывода звука ALSA «default»: Устройство уже занято "
               "другой программой.",
               [] { return platform::SynthOutputErrorText("ALSA «default»", platform::MMSYSERR_ALLOCATED); }});
  // A device that does not open is named by its ALSA name (here the mapper, ALSA's "default").
  const auto withAlsa = [](auto text) {
    // withAlsa wraps a text function so the device settings are ALSA's just for that call and then
    // restored. The function is captured by value, so the row can run it later.
    return [text] {
      const platform::DeviceSettings previous = platform::GetDeviceSettings();
      platform::DeviceSettings alsa;
      alsa.alsa = true;
      platform::SetDeviceSettings(alsa);
      const std::string shown = text();
      platform::SetDeviceSettings(previous);
      return shown;
    };
  };
  t.push_back(
      {"wave out: an ALSA device does not open",
       "Устройство вывода звука ALSA «default» не открывается: Устройство уже занято другой программой.",
       withAlsa([] { return platform::WaveOutOpenErrorText(platform::WAVE_MAPPER, platform::MMSYSERR_ALLOCATED); })});
  t.push_back(
      {"wave in: an ALSA device does not open",
       "Устройство записи звука ALSA «default» не открывается: Устройство с таким номером не найдено.",
       withAlsa([] { return platform::WaveInOpenErrorText(platform::WAVE_MAPPER, platform::MMSYSERR_BADDEVICEID); })});
  // The virtual WAV source's file that cannot be used, named with the reason below.
  t.push_back({"wave in: the virtual WAV source's file does not open",
               "Не удается открыть файл </music/source.wav> для чтения.\nNo such file or directory",
               [] { return platform::SourceFileErrorText("/music/source.wav", std::strerror(ENOENT)); }});
  t.push_back({"wave in: the virtual WAV source's file holds no PCM",
               "Не удается открыть файл </music/float.wav> для чтения.\nФормат аудио-файла не поддерживается.",
               [] { return platform::SourceFileErrorText("/music/float.wav", platform::kSourceNotPcmText.Shown()); }});
  t.push_back({"wave in: the virtual WAV source's file is damaged", "Испорченный аудио-файл.",
               [] { return std::string(platform::kSourceDamagedText); }});
  // The caller receives the fixed rows, then the reader's errors, then the device codes, then the
  // device-name rows, in that order.
  return t;
}

TTable RecognitionTexts() {
  // The network-model texts keep their %1 and %2 placeholders unfilled, so the rows compare the
  // patterns themselves.
  return {
      {"stages: memory", "Ошибка отведения памяти", [] { return std::string(kNoMemoryText); }},
      {"stages: selection too small", "Фрагмент аудио, выделенный для распознавания, слишком мал",
       [] { return std::string(kSelectionTooSmallText); }},
      {"stages: GS failure", "Неизвестная ошибка при обработке GS", [] { return std::string(kUnknownGSErrorText); }},
      {"router: destination", "Неизвестный тип результирующих данных", [] { return std::string(kUnknownDestinationText); }},
      {"router: source", "Неизвестный тип исходных данных", [] { return std::string(kUnknownSourceText); }},
      {"stages: no source file", "Файл для чтения отсутствует", [] { return std::string(kNoSourceFileText); }},
      {"stages: no MIDI source", "MIDI-файл для чтения отсутствует", [] { return std::string(kNoMidiSourceText); }},
      {"stages: audio unreadable", "Не удается прочесть файл аудио", [] { return std::string(kCannotReadAudioText); }},
      {"analysis: unknown method", "Вызван неизвестный метод обработки", [] { return std::string(kUnknownPitchMethodText); }},
      {"note network: model file missing",
       "Нет файла модели нейросети: %1. Запустите ./run.sh или scripts/deps.sh при доступе к сети",
       [] { return std::string(kNetworkModelMissingText); }},
      {"note network: model file damaged", "Файл модели нейросети повреждён или не тот: %1 (%2)",
       [] { return std::string(kNetworkModelDamagedText); }},
      {"note network: model file missing (installed)", "Нет файла модели нейросети: %1. Установите программу заново вместе с моделью нейросети",
       [] { return std::string(kNetworkModelMissingInstalledText); }},
      {"note network: advice to fetch the model again", "Запустите scripts/deps.sh при доступе к сети, чтобы получить модель заново, и соберите программу.",
       [] { return std::string(kNetworkModelFetchAgainText); }},
      {"note network: advice to reinstall", "Установите программу заново вместе с моделью нейросети.",
       [] { return std::string(kNetworkModelReinstallText); }},
      {"note network: a folder", "это папка, а не файл",
       [] { return std::string(kNetworkModelFolderText); }},
      {"note network: not a regular file", "это не обычный файл, а канал, сокет или устройство",
       [] { return std::string(kNetworkModelSpecialText); }},
      {"note network: unreadable", "файл не читается: %1",
       [] { return std::string(kNetworkModelUnreadableText); }},
      {"note network: too large", "в файле %1 байт, а файл модели бывает не больше %2 байт",
       [] { return std::string(kNetworkModelTooLargeText); }},
      {"note network: checksum", "его контрольная сумма SHA-256 %1, а у basic-pitch 1.0.1 она %2",
       [] { return std::string(kNetworkModelChecksumText); }},
      {"note network: not JSON", "это не JSON",
       [] { return std::string(kNetworkModelNotJsonText); }},
      {"note network: nested too deep", "вложенность JSON глубже %1 уровней",
       [] { return std::string(kNetworkModelTooDeepText); }},
      {"note network: unexpected structure", "неожиданное строение: %1",
       [] { return std::string(kNetworkModelStructureText); }},
      {"note network: another graph", "это не граф basic-pitch 1.0.1 (граф %1)",
       [] { return std::string(kNetworkModelOtherGraphText); }},
      {"note network: quantised weight", "вес %1 квантован, а квантованные веса не читаются",
       [] { return std::string(kNetworkModelQuantisedText); }},
      {"note network: weight type", "вес %1 типа %2",
       [] { return std::string(kNetworkModelWeightTypeText); }},
      {"note network: weight shape", "вес %1 неожиданной формы",
       [] { return std::string(kNetworkModelWeightShapeText); }},
      {"note network: weight named twice", "вес %1 назван дважды",
       [] { return std::string(kNetworkModelWeightTwiceText); }},
      {"note network: no weight", "нет веса %1",
       [] { return std::string(kNetworkModelNoWeightText); }},
      {"note network: weights' size", "веса занимают %1 байт, а в файле %2",
       [] { return std::string(kNetworkModelShardSizeText); }},
      {"note network: not finite", "в весе %1 есть бесконечное или нечисловое значение",
       [] { return std::string(kNetworkModelNotFiniteText); }},
      {"note search: unknown method", "Установлен неизвестный метод поиска нот",
       [] { return std::string(kUnknownNoteMethodText); }},
      {"recognition driver: progress caption", "Обработка...", [] { return std::string(kRecognitionCaption); }},
      {"recognition driver: GS window caption", "GS Ошибка окна", [] { return std::string(kGSWindowErrorCaption); }},
      {"recognition driver: MIDI window caption", "Ошибка окна MIDI", [] { return std::string(kMidiWindowErrorCaption); }},
  };
}

}  // namespace usertexts
