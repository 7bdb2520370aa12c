<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="ru">
<context>
    <name>app</name>
    <message>
        <source>Закрыть</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>О программе</source>
        <translation>About</translation>
    </message>
    <message>
        <source>Авторы: команда RO-ZARU</source>
        <translation>Authors: the RO-ZARU team</translation>
    </message>
    <message>
        <source>Веб-страница:</source>
        <translation>Web page:</translation>
    </message>
    <message>
        <source>Поддержка:</source>
        <translation>Support:</translation>
    </message>
    <message>
        <source>Почта:</source>
        <translation>Mail:</translation>
    </message>
    <message>
        <source>Заставка RO-ZARU</source>
        <translation>RO-ZARU splash screen</translation>
    </message>
    <message>
        <source>Ноты из записанной музыки</source>
        <translation>Notes from recorded music</translation>
    </message>
    <message>
        <source>Двойной щелчок запускает обработку</source>
        <translation>Double-click to start processing</translation>
    </message>
    <message>
        <source>GS файлы (*.gs)|*.gs|Все файлы (*.*)|*.*</source>
        <translation>GS files (*.gs)|*.gs|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Сохранение GS файлов</source>
        <translation>Save GS file</translation>
    </message>
    <message>
        <source>Распознать</source>
        <translation>Recognize</translation>
    </message>
    <message>
        <source>Запуск!</source>
        <translation>Start!</translation>
    </message>
    <message>
        <source>Создать MIDI-файл</source>
        <translation>Make MIDI file</translation>
    </message>
    <message>
        <source>Ошибка записи файла GS</source>
        <translation>Error writing the GS file</translation>
    </message>
    <message>
        <source>Midi файлы (*.mid)|*.mid|Все файлы (*.*)|*.*</source>
        <translation>MIDI files (*.mid)|*.mid|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Сохранение MIDI файлов</source>
        <translation>Save MIDI file</translation>
    </message>
    <message>
        <source>&amp;Редактировать</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>Открыть нотный редактор</source>
        <translation>Open the note editor</translation>
    </message>
    <message>
        <source>Проиграть</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Синхронное проигрывание</source>
        <translation>Synchronous playback</translation>
    </message>
    <message>
        <source>Изменить свойства MIDI-файла</source>
        <translation>Change the MIDI file properties</translation>
    </message>
    <message>
        <source>Ошибка записи MIDI-файла</source>
        <translation>Error writing the MIDI file</translation>
    </message>
    <message>
        <source>Ошибка проигрывания MIDI</source>
        <translation>MIDI playback error</translation>
    </message>
    <message>
        <source>Ошибка синхронного проигрывания</source>
        <translation>Synchronous playback error</translation>
    </message>
    <message>
        <source>Не удается найти соответствующий исходный файл</source>
        <translation>Cannot find the matching source file</translation>
    </message>
    <message>
        <source>Редактор Radedeza - Ошибка</source>
        <translation>Radedeza Editor - Error</translation>
    </message>
    <message>
        <source>MIDI-файл слишком короткий</source>
        <translation>The MIDI file is too short</translation>
    </message>
    <message>
        <source>Выделить фрагмент можно с помощью левой кнопки мыши</source>
        <translation>Select a fragment with the left mouse button</translation>
    </message>
    <message>
        <source>Аудио-файлы (*.wav)|*.wav|All Files (*.*)|*.*</source>
        <translation>Audio files (*.wav)|*.wav|All Files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Сохранить Аудио-файл (16 bit mono 22050Hz)</source>
        <translation>Save audio file (16-bit mono, 22050 Hz)</translation>
    </message>
    <message>
        <source>Все</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Проиграть все</source>
        <translation>Play all</translation>
    </message>
    <message>
        <source>Играть</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Проиграть выделенный фрагмент</source>
        <translation>Play the selected fragment</translation>
    </message>
    <message>
        <source>Создать MIDI-file</source>
        <translation>Make MIDI file</translation>
    </message>
    <message>
        <source>Выделить с начала</source>
        <translation>Select from the start</translation>
    </message>
    <message>
        <source>Установить начало выделения</source>
        <translation>Set the start of the selection</translation>
    </message>
    <message>
        <source>Длина выделенного фрагмента - нажмите чтобы выделить целиком</source>
        <translation>Length of the selected fragment - click to select the whole file</translation>
    </message>
    <message>
        <source>Установить конец выделения</source>
        <translation>Set the end of the selection</translation>
    </message>
    <message>
        <source>Выделить до конца</source>
        <translation>Select to the end</translation>
    </message>
    <message>
        <source>&amp;Распознать</source>
        <translation>&amp;Recognize</translation>
    </message>
    <message>
        <source>Файл открывается ...</source>
        <translation>Opening the file...</translation>
    </message>
    <message>
        <source>Подготовка изображения ...</source>
        <translation>Preparing the picture...</translation>
    </message>
    <message>
        <source>Ошибка записи аудио-файла</source>
        <translation>Error writing the audio file</translation>
    </message>
    <message>
        <source>Ошибка проигрывания файла</source>
        <translation>File playback error</translation>
    </message>
    <message>
        <source>Ошибка при распознавании</source>
        <translation>Recognition error</translation>
    </message>
    <message>
        <source>Указанное аудио-устройство не существует</source>
        <translation>The chosen audio device does not exist</translation>
    </message>
    <message>
        <source>Подготовка изображения...</source>
        <translation>Preparing the picture...</translation>
    </message>
    <message>
        <source>Эквалайзер</source>
        <translation>Equalizer</translation>
    </message>
    <message>
        <source>Нота :</source>
        <translation>Note:</translation>
    </message>
    <message>
        <source>Гц</source>
        <translation>Hz</translation>
    </message>
    <message>
        <source>Поверх всех окон</source>
        <translation>Always on top</translation>
    </message>
    <message>
        <source>На максимум</source>
        <translation>All to maximum</translation>
    </message>
    <message>
        <source>Обнулить</source>
        <translation>All to zero</translation>
    </message>
    <message>
        <source>На середину</source>
        <translation>All to middle</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Готово</source>
        <translation>Done</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>По умолчанию</source>
        <translation>Defaults</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source> Подтверждения</source>
        <translation> Confirmations</translation>
    </message>
    <message>
        <source>Сохранять Wave</source>
        <translation>Saving WAV files</translation>
    </message>
    <message>
        <source>Сохранять GS</source>
        <translation>Saving GS files</translation>
    </message>
    <message>
        <source>Закрыть предыдущий файл</source>
        <translation>Closing the previous file</translation>
    </message>
    <message>
        <source>Сохранять MIDI </source>
        <translation>Saving MIDI files </translation>
    </message>
    <message>
        <source> Интерфейс </source>
        <translation> Interface </translation>
    </message>
    <message>
        <source>Показывать анимацию</source>
        <translation>Show animation</translation>
    </message>
    <message>
        <source>Крупные иконки</source>
        <translation>Large icons</translation>
    </message>
    <message>
        <source> Автосохранение </source>
        <translation> Autosave </translation>
    </message>
    <message>
        <source>Опции</source>
        <translation>Options</translation>
    </message>
    <message>
        <source>Параметры &amp;&amp; Эквалайзер</source>
        <translation>Settings &amp;&amp; equalizer</translation>
    </message>
    <message>
        <source>Основные</source>
        <translation>General</translation>
    </message>
    <message>
        <source> При обработке аудио </source>
        <translation> When processing audio </translation>
    </message>
    <message>
        <source>Создавать GS-файлы</source>
        <translation>Make GS files</translation>
    </message>
    <message>
        <source>Не создавать MIDI-файлы</source>
        <translation>Do not make MIDI files</translation>
    </message>
    <message>
        <source>Временные файлы</source>
        <translation>Temporary files</translation>
    </message>
    <message>
        <source>Запись во временные файлы</source>
        <translation>Record into temporary files</translation>
    </message>
    <message>
        <source>Считывать CD во временные файлы</source>
        <translation>Read CDs into temporary files</translation>
    </message>
    <message>
        <source>Развертывать сжатые файлы во временные</source>
        <translation>Expand compressed files into temporary files</translation>
    </message>
    <message>
        <source>Директория для временных файлов :</source>
        <translation>Folder for temporary files:</translation>
    </message>
    <message>
        <source>Стереть</source>
        <translation>Clear</translation>
    </message>
    <message>
        <source>Обработка</source>
        <translation>Processing</translation>
    </message>
    <message>
        <source> Устройство ввода аудио </source>
        <translation> Audio input device </translation>
    </message>
    <message>
        <source> Устройство вывода аудио </source>
        <translation> Audio output device </translation>
    </message>
    <message>
        <source> Устройство вывода MIDI </source>
        <translation> MIDI output device </translation>
    </message>
    <message>
        <source>Устройства</source>
        <translation>Devices</translation>
    </message>
    <message>
        <source>Указать директорию для временных файлов</source>
        <translation>Choose the folder for temporary files</translation>
    </message>
    <message>
        <source>Обработка ....</source>
        <translation>Processing...</translation>
    </message>
    <message>
        <source>Показать Эквалайзер</source>
        <translation>Show equalizer</translation>
    </message>
    <message>
        <source>Открыть исходный файл</source>
        <translation>Open the source file</translation>
    </message>
    <message>
        <source>Открыть...</source>
        <translation>Open...</translation>
    </message>
    <message>
        <source>Открыть аудио-файл, MIDI-файл или файл нотного редактора</source>
        <translation>Open an audio file, a MIDI file or a note editor file</translation>
    </message>
    <message>
        <source>Сохранить</source>
        <translation>Save</translation>
    </message>
    <message>
        <source>Сохранить файл</source>
        <translation>Save the file</translation>
    </message>
    <message>
        <source>Сохранить как...</source>
        <translation>Save as...</translation>
    </message>
    <message>
        <source>Сохранить файл под другим именем</source>
        <translation>Save the file under another name</translation>
    </message>
    <message>
        <source>Закрыть текущий файл</source>
        <translation>Close the current file</translation>
    </message>
    <message>
        <source>Записать звук</source>
        <translation>Record sound</translation>
    </message>
    <message>
        <source>В реальном времени</source>
        <translation>Real-time recognition</translation>
    </message>
    <message>
        <source>Запустить распознавание в реальном времени.</source>
        <translation>Start real-time recognition</translation>
    </message>
    <message>
        <source>Выход</source>
        <translation>Exit</translation>
    </message>
    <message>
        <source>Выйти из RO-ZARU Pro</source>
        <translation>Exit RO-ZARU Pro</translation>
    </message>
    <message>
        <source>Параметры распознавания</source>
        <translation>Recognition settings</translation>
    </message>
    <message>
        <source>Настроить параметры распознавания</source>
        <translation>Set up recognition</translation>
    </message>
    <message>
        <source>Основные опции</source>
        <translation>General options</translation>
    </message>
    <message>
        <source>Настроить основные опции</source>
        <translation>Set the general options</translation>
    </message>
    <message>
        <source>Показать микшер</source>
        <translation>Show mixer</translation>
    </message>
    <message>
        <source>Расположить</source>
        <translation>Arrange</translation>
    </message>
    <message>
        <source>Расположить все окна</source>
        <translation>Arrange all windows</translation>
    </message>
    <message>
        <source>Содержание помощи</source>
        <translation>Help contents</translation>
    </message>
    <message>
        <source>Показать содержание помощи</source>
        <translation>Show the help contents</translation>
    </message>
    <message>
        <source>Быстрый старт</source>
        <translation>Quick start</translation>
    </message>
    <message>
        <source>Показать страницу быстрого старта</source>
        <translation>Show the quick start page</translation>
    </message>
    <message>
        <source>&amp;Файл</source>
        <translation>&amp;File</translation>
    </message>
    <message>
        <source>Операции связанные с файлами</source>
        <translation>File operations</translation>
    </message>
    <message>
        <source>Открыть вновь</source>
        <translation>Reopen</translation>
    </message>
    <message>
        <source>&amp;Опции</source>
        <translation>&amp;Options</translation>
    </message>
    <message>
        <source>&amp;Окна</source>
        <translation>&amp;Window</translation>
    </message>
    <message>
        <source>Команды расположения окон, такие как Плиткой или Каскадом</source>
        <translation>Window arrangement commands, such as Tile or Cascade</translation>
    </message>
    <message>
        <source>&amp;Помощь</source>
        <translation>&amp;Help</translation>
    </message>
    <message>
        <source>Возможности</source>
        <translation>Features</translation>
    </message>
    <message>
        <source>Интернет сайт</source>
        <translation>Website</translation>
    </message>
    <message>
        <source>Каскадом</source>
        <translation>Cascade</translation>
    </message>
    <message>
        <source>Расположить окна с перекрыванием</source>
        <translation>Arrange the windows overlapping</translation>
    </message>
    <message>
        <source>Плиткой</source>
        <translation>Tile</translation>
    </message>
    <message>
        <source>Расположить окна без перекрывания</source>
        <translation>Arrange the windows without overlapping</translation>
    </message>
    <message>
        <source>Расположить иконки</source>
        <translation>Arrange icons</translation>
    </message>
    <message>
        <source>Расположить иконки окон по нижнему краю окна</source>
        <translation>Arrange the window icons along the bottom edge</translation>
    </message>
    <message>
        <source>Свернуть все</source>
        <translation>Minimize all</translation>
    </message>
    <message>
        <source>Свернуть все окна</source>
        <translation>Minimize all windows</translation>
    </message>
    <message>
        <source>Ошибка окна MIDI</source>
        <translation>MIDI window error</translation>
    </message>
    <message>
        <source>Вас приветствует RO-ZARU Pro.
Мы рекомендуем прочесть раздел помощи &quot;Быстрый старт&quot;
чтобы быстрее получить первые результаты распознавания.</source>
        <translation>Welcome to RO-ZARU Pro.
We recommend reading the help topic &quot;Quick start&quot;
to get your first recognition results sooner.</translation>
    </message>
    <message>
        <source>Файлы аудио (.wav,.mp?,.cda,.aif,.au,.snd,.sf,.flac,.ogg,.oga,.opus,.m4a,.mp4,.aac,.wma,.wv,.ape,.ac3,.mka,.webm,.m4b,.m4r,.weba,.tta,.eac3,.ec3,.caf,.dts,.spx,.ra)|*.wav;*.mp1;*.mp2;*.mp3;*.mpp;*.mpa;*.aif;*.aiff;*.aifc;*.au;*.snd;*.sf;*.cda;*.flac;*.ogg;*.oga;*.opus;*.m4a;*.mp4;*.aac;*.wma;*.wv;*.ape;*.ac3;*.mka;*.webm;*.m4b;*.m4r;*.weba;*.tta;*.eac3;*.ec3;*.caf;*.dts;*.spx;*.ra</source>
        <translation>Audio files (.wav,.mp?,.cda,.aif,.au,.snd,.sf,.flac,.ogg,.oga,.opus,.m4a,.mp4,.aac,.wma,.wv,.ape,.ac3,.mka,.webm,.m4b,.m4r,.weba,.tta,.eac3,.ec3,.caf,.dts,.spx,.ra)|*.wav;*.mp1;*.mp2;*.mp3;*.mpp;*.mpa;*.aif;*.aiff;*.aifc;*.au;*.snd;*.sf;*.cda;*.flac;*.ogg;*.oga;*.opus;*.m4a;*.mp4;*.aac;*.wma;*.wv;*.ape;*.ac3;*.mka;*.webm;*.m4b;*.m4r;*.weba;*.tta;*.eac3;*.ec3;*.caf;*.dts;*.spx;*.ra</translation>
    </message>
    <message>
        <source>|Файлы FLAC, Ogg, Opus, MP4, AAC, WMA, WavPack, APE, AC-3, Matroska, WebM, TTA, E-AC-3, DTS, CAF, Speex, RealAudio (*.flac,*.ogg,*.oga,*.opus,*.m4a,*.mp4,*.aac,*.wma,*.wv,*.ape,*.ac3,*.mka,*.webm,*.m4b,*.m4r,*.weba,*.tta,*.eac3,*.ec3,*.caf,*.dts,*.spx,*.ra)|*.flac;*.ogg;*.oga;*.opus;*.m4a;*.mp4;*.aac;*.wma;*.wv;*.ape;*.ac3;*.mka;*.webm;*.m4b;*.m4r;*.weba;*.tta;*.eac3;*.ec3;*.caf;*.dts;*.spx;*.ra</source>
        <translation>|FLAC, Ogg, Opus, MP4, AAC, WMA, WavPack, APE, AC-3, Matroska, WebM, TTA, E-AC-3, DTS, CAF, Speex, RealAudio files (*.flac,*.ogg,*.oga,*.opus,*.m4a,*.mp4,*.aac,*.wma,*.wv,*.ape,*.ac3,*.mka,*.webm,*.m4b,*.m4r,*.weba,*.tta,*.eac3,*.ec3,*.caf,*.dts,*.spx,*.ra)|*.flac;*.ogg;*.oga;*.opus;*.m4a;*.mp4;*.aac;*.wma;*.wv;*.ape;*.ac3;*.mka;*.webm;*.m4b;*.m4r;*.weba;*.tta;*.eac3;*.ec3;*.caf;*.dts;*.spx;*.ra</translation>
    </message>
    <message>
        <source>|Файлы MPEG (*.mp1,*.mp2,*.mp3,*.mpp,*.mpa)|*.mp1;*.mp2;*.mp3;*.mpp;*.mpa|Формат Audio Interchange File (*.aif,*.aiff,*.aifc)|*.aif;*.aiff;*.aifc|NeXT/Sun Format files (*.au,*.snd)|*.au;*.snd|Berkeley/IRCAM/CARL Sound files (*.sf)|*.sf</source>
        <translation>|MPEG files (*.mp1,*.mp2,*.mp3,*.mpp,*.mpa)|*.mp1;*.mp2;*.mp3;*.mpp;*.mpa|Audio Interchange File Format (*.aif,*.aiff,*.aifc)|*.aif;*.aiff;*.aifc|NeXT/Sun Format files (*.au,*.snd)|*.au;*.snd|Berkeley/IRCAM/CARL Sound files (*.sf)|*.sf</translation>
    </message>
    <message>
        <source>|MIDI Files (*.mid)|*.mid|GS files (*.gs)|*.gs|Редактор Radedeza файлы (*.wne)|*.wne</source>
        <translation>|MIDI Files (*.mid)|*.mid|GS files (*.gs)|*.gs|Radedeza Editor files (*.wne)|*.wne</translation>
    </message>
    <message>
        <source>|Все файлы (*.*)|*.*</source>
        <translation>|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Окно с этими данными уже открыто.</source>
        <translation>A window with this data is already open.</translation>
    </message>
    <message>
        <source>7 бемолей (Cb/Abm)</source>
        <translation>7 flats (Cb/Abm)</translation>
    </message>
    <message>
        <source>6 бемолей (Gb/Ebm)</source>
        <translation>6 flats (Gb/Ebm)</translation>
    </message>
    <message>
        <source>5 бемолей (Db/Bm)</source>
        <translation>5 flats (Db/Bbm)</translation>
    </message>
    <message>
        <source>4 бемоля (Ab/Fm)</source>
        <translation>4 flats (Ab/Fm)</translation>
    </message>
    <message>
        <source>3 бемоля (Eb/Cm)</source>
        <translation>3 flats (Eb/Cm)</translation>
    </message>
    <message>
        <source>2 бемоля (B/Gm)</source>
        <translation>2 flats (Bb/Gm)</translation>
    </message>
    <message>
        <source>1 бемоль (F/Dm)</source>
        <translation>1 flat (F/Dm)</translation>
    </message>
    <message>
        <source>1 диез  (G/Em)</source>
        <translation>1 sharp  (G/Em)</translation>
    </message>
    <message>
        <source>2 диеза  (D/Hm)</source>
        <translation>2 sharps  (D/Bm)</translation>
    </message>
    <message>
        <source>3 диеза  (A/F#m)</source>
        <translation>3 sharps  (A/F#m)</translation>
    </message>
    <message>
        <source>4 диеза  (E/C#m)</source>
        <translation>4 sharps  (E/C#m)</translation>
    </message>
    <message>
        <source>5 диезов  (H/G#m)</source>
        <translation>5 sharps  (B/G#m)</translation>
    </message>
    <message>
        <source>6 диезов  (F#/D#m)</source>
        <translation>6 sharps  (F#/D#m)</translation>
    </message>
    <message>
        <source>7 диезов  (C#/A#m)</source>
        <translation>7 sharps  (C#/A#m)</translation>
    </message>
    <message>
        <source>Строка копирайта</source>
        <translation>Copyright notice</translation>
    </message>
    <message>
        <source>Тональность</source>
        <translation>Key</translation>
    </message>
    <message>
        <source>Мажор</source>
        <translation>Major</translation>
    </message>
    <message>
        <source>Минор</source>
        <translation>Minor</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Time signature</translation>
    </message>
    <message>
        <source>Размер  =</source>
        <translation>Bar  =</translation>
    </message>
    <message>
        <source>Темп</source>
        <translation>Tempo</translation>
    </message>
    <message>
        <source>Четвертей в минуту</source>
        <translation>Quarter notes per minute</translation>
    </message>
    <message>
        <source> - свойства</source>
        <translation> - properties</translation>
    </message>
    <message>
        <source>Полифонический - Сенсоры</source>
        <translation>Polyphonic - Resonators</translation>
    </message>
    <message>
        <source>Одноголосье - Корреляторы</source>
        <translation>Monophonic - Correlators</translation>
    </message>
    <message>
        <source>Одноголосье - Сенсоры</source>
        <translation>Monophonic - Resonators</translation>
    </message>
    <message>
        <source>Детектирование ударов</source>
        <translation>Beat detection</translation>
    </message>
    <message>
        <source>Запись</source>
        <translation>Record</translation>
    </message>
    <message>
        <source>Начать запись MIDI</source>
        <translation>Start recording MIDI</translation>
    </message>
    <message>
        <source>Авто</source>
        <translation>Auto</translation>
    </message>
    <message>
        <source>Авто-запись</source>
        <translation>Auto recording</translation>
    </message>
    <message>
        <source>Остановить запись</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>Устр.</source>
        <translation>Device</translation>
    </message>
    <message>
        <source>Выбор устройства</source>
        <translation>Choose the device</translation>
    </message>
    <message>
        <source>Экв.</source>
        <translation>EQ</translation>
    </message>
    <message>
        <source>Микшер</source>
        <translation>Mixer</translation>
    </message>
    <message>
        <source>Установки микшера</source>
        <translation>Mixer settings</translation>
    </message>
    <message>
        <source>Распознавать</source>
        <translation>Recognize</translation>
    </message>
    <message>
        <source>Играть ноты</source>
        <translation>Play notes</translation>
    </message>
    <message>
        <source>Записанные данные</source>
        <translation>Recorded data</translation>
    </message>
    <message>
        <source>Время :</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>Алгоритм:</source>
        <translation>Algorithm:</translation>
    </message>
    <message>
        <source>Нет контролей</source>
        <translation>No controls</translation>
    </message>
    <message>
        <source>Полифония</source>
        <translation>Polyphony</translation>
    </message>
    <message>
        <source>Фильтр гармоник</source>
        <translation>Harmonics filter</translation>
    </message>
    <message>
        <source>Мин. атака</source>
        <translation>Min. attack</translation>
    </message>
    <message>
        <source>Порог шума</source>
        <translation>Noise threshold</translation>
    </message>
    <message>
        <source>Уровень:</source>
        <translation>Level:</translation>
    </message>
    <message>
        <source>Индикатор уровня</source>
        <translation>Level meter</translation>
    </message>
    <message>
        <source>дБ</source>
        <translation>dB</translation>
    </message>
    <message>
        <source>Открыть результат в окне MIDI</source>
        <translation>Open the result in a MIDI window</translation>
    </message>
    <message>
        <source>Отменить запись</source>
        <translation>Discard the recording</translation>
    </message>
    <message>
        <source>Изменить устройство ввода аудио</source>
        <translation>Change the audio input device</translation>
    </message>
    <message>
        <source>Изменить устройство вывода MIDI</source>
        <translation>Change the MIDI output device</translation>
    </message>
    <message>
        <source>Модуль распознавания в реальном времени</source>
        <translation>Real-time recognition</translation>
    </message>
    <message>
        <source>Распознавание в реальном времени</source>
        <translation>Real-time recognition</translation>
    </message>
    <message>
        <source>Ни одной ноты не распознано. Проверьте уровень сигнала и порог шума или выберите другой алгоритм.</source>
        <translation>No note was recognized. Check the signal level and the noise threshold, or choose another algorithm.</translation>
    </message>
    <message>
        <source>Подг.</source>
        <translation>Prepare</translation>
    </message>
    <message>
        <source>Подготовка диска к немедленной записи</source>
        <translation>Get the disk ready, so that recording starts at once</translation>
    </message>
    <message>
        <source>Начать запись</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>Отсчетов в секунду :</source>
        <translation>Sample rate:</translation>
    </message>
    <message>
        <source>Количество отсчетов в секунду</source>
        <translation>The number of samples per second</translation>
    </message>
    <message>
        <source>Разрешение, бит</source>
        <translation>Bit depth</translation>
    </message>
    <message>
        <source>Каналы</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>Стерео</source>
        <translation>Stereo</translation>
    </message>
    <message>
        <source>Моно</source>
        <translation>Mono</translation>
    </message>
    <message>
        <source>Отсчетов :</source>
        <translation>Samples:</translation>
    </message>
    <message>
        <source>Байт :</source>
        <translation>Bytes:</translation>
    </message>
    <message>
        <source>Продолжить работу с записанным звуком</source>
        <translation>Continue with the recorded sound</translation>
    </message>
    <message>
        <source>Левый индикатор уровня</source>
        <translation>Left level meter</translation>
    </message>
    <message>
        <source>Правый индикатор уровня</source>
        <translation>Right level meter</translation>
    </message>
    <message>
        <source>Уровень</source>
        <translation>Level</translation>
    </message>
    <message>
        <source>Включение/выключение индикатора.</source>
        <translation>Turn the meter on or off</translation>
    </message>
    <message>
        <source>Аудио-файлы PCM|*.wav</source>
        <translation>PCM audio files|*.wav</translation>
    </message>
    <message>
        <source>Запуск устройства</source>
        <translation>Starting the device</translation>
    </message>
    <message>
        <source>Подготовка записи</source>
        <translation>Preparing the recording</translation>
    </message>
    <message>
        <source>Запуск записи</source>
        <translation>Starting the recording</translation>
    </message>
    <message>
        <source>Приостановка записи</source>
        <translation>Pausing the recording</translation>
    </message>
    <message>
        <source>Запись звука</source>
        <translation>Record sound</translation>
    </message>
    <message>
        <source>0 Акустический рояль</source>
        <translation>0 Acoustic Grand Piano</translation>
    </message>
    <message>
        <source>1 Акустический рояль с более ярким звуком</source>
        <translation>1 Bright Acoustic Piano</translation>
    </message>
    <message>
        <source>2 Электрический рояль</source>
        <translation>2 Electric Grand Piano</translation>
    </message>
    <message>
        <source>3 Расстроенное пианино</source>
        <translation>3 Honky-tonk Piano</translation>
    </message>
    <message>
        <source>4 Электропиано 1</source>
        <translation>4 Electric Piano 1</translation>
    </message>
    <message>
        <source>5 Электропиано 2</source>
        <translation>5 Electric Piano 2</translation>
    </message>
    <message>
        <source>6 Клавесин</source>
        <translation>6 Harpsichord</translation>
    </message>
    <message>
        <source>7 Клавинет</source>
        <translation>7 Clavinet</translation>
    </message>
    <message>
        <source>8 Челеста</source>
        <translation>8 Celesta</translation>
    </message>
    <message>
        <source>9 Бутылки</source>
        <translation>9 Glockenspiel</translation>
    </message>
    <message>
        <source>10 Музыкальная шкатулка</source>
        <translation>10 Music Box</translation>
    </message>
    <message>
        <source>11 Вибрафон</source>
        <translation>11 Vibraphone</translation>
    </message>
    <message>
        <source>12 Маримба</source>
        <translation>12 Marimba</translation>
    </message>
    <message>
        <source>13 Ксилофон</source>
        <translation>13 Xylophone</translation>
    </message>
    <message>
        <source>14 Трубчатые колокола</source>
        <translation>14 Tubular Bells</translation>
    </message>
    <message>
        <source>15 Цимбалы</source>
        <translation>15 Dulcimer</translation>
    </message>
    <message>
        <source>16 Механический орган</source>
        <translation>16 Drawbar Organ</translation>
    </message>
    <message>
        <source>17 Перкуссионный орган</source>
        <translation>17 Percussive Organ</translation>
    </message>
    <message>
        <source>18 Рок-орган</source>
        <translation>18 Rock Organ</translation>
    </message>
    <message>
        <source>19 Церковный орган</source>
        <translation>19 Church Organ</translation>
    </message>
    <message>
        <source>20 Деревянный органчик</source>
        <translation>20 Reed Organ</translation>
    </message>
    <message>
        <source>21 Аккордеон</source>
        <translation>21 Accordion</translation>
    </message>
    <message>
        <source>22 Губная гармоника</source>
        <translation>22 Harmonica</translation>
    </message>
    <message>
        <source>23 Танго-аккордеон</source>
        <translation>23 Tango Accordion</translation>
    </message>
    <message>
        <source>24 Нейлоновая акустическая гитара</source>
        <translation>24 Acoustic Guitar (nylon)</translation>
    </message>
    <message>
        <source>25 Стальная акустическая гитара</source>
        <translation>25 Acoustic Guitar (steel)</translation>
    </message>
    <message>
        <source>26 Джазовая электрогитара</source>
        <translation>26 Electric Guitar (jazz)</translation>
    </message>
    <message>
        <source>27 Обычная электрогитара</source>
        <translation>27 Electric Guitar (clean)</translation>
    </message>
    <message>
        <source>28 Приглушенная электрогитара</source>
        <translation>28 Electric Guitar (muted)</translation>
    </message>
    <message>
        <source>29 Перегруженная электрогитара</source>
        <translation>29 Overdriven Guitar</translation>
    </message>
    <message>
        <source>30 Электрогитара с дисторшном</source>
        <translation>30 Distortion Guitar</translation>
    </message>
    <message>
        <source>31 Игра на флажолетах</source>
        <translation>31 Guitar Harmonics</translation>
    </message>
    <message>
        <source>32 Контрабас</source>
        <translation>32 Acoustic Bass</translation>
    </message>
    <message>
        <source>33 Электрическая бас-гитара (пальцами)</source>
        <translation>33 Electric Bass (finger)</translation>
    </message>
    <message>
        <source>34 Электрическая бас-гитара (щипком)</source>
        <translation>34 Electric Bass (pick)</translation>
    </message>
    <message>
        <source>35 Безладовая бас-гитара</source>
        <translation>35 Fretless Bass</translation>
    </message>
    <message>
        <source>36 Бас-гитара, слэп 1</source>
        <translation>36 Slap Bass 1</translation>
    </message>
    <message>
        <source>37 Бас-гитара, слэп 2</source>
        <translation>37 Slap Bass 2</translation>
    </message>
    <message>
        <source>38 Синтетический бас 1</source>
        <translation>38 Synth Bass 1</translation>
    </message>
    <message>
        <source>39 Синтетический бас 2</source>
        <translation>39 Synth Bass 2</translation>
    </message>
    <message>
        <source>40 Скрипка</source>
        <translation>40 Violin</translation>
    </message>
    <message>
        <source>41 Альт</source>
        <translation>41 Viola</translation>
    </message>
    <message>
        <source>42 Виолончель</source>
        <translation>42 Cello</translation>
    </message>
    <message>
        <source>43 Смычковый контрабас</source>
        <translation>43 Contrabass</translation>
    </message>
    <message>
        <source>44 Скрипичное тремоло</source>
        <translation>44 Tremolo Strings</translation>
    </message>
    <message>
        <source>45 Скрипичное пиццикато</source>
        <translation>45 Pizzicato Strings</translation>
    </message>
    <message>
        <source>46 Оркестровая арфа</source>
        <translation>46 Orchestral Harp</translation>
    </message>
    <message>
        <source>47 Литавры</source>
        <translation>47 Timpani</translation>
    </message>
    <message>
        <source>48 Струнный ансамбль 1</source>
        <translation>48 String Ensemble 1</translation>
    </message>
    <message>
        <source>49 Струнный ансамбль 2</source>
        <translation>49 String Ensemble 2</translation>
    </message>
    <message>
        <source>50 Синтетические струнные 1</source>
        <translation>50 Synth Strings 1</translation>
    </message>
    <message>
        <source>51 Синтетические струнные 2</source>
        <translation>51 Synth Strings 2</translation>
    </message>
    <message>
        <source>52 Хор, поющий «А»</source>
        <translation>52 Choir Aahs</translation>
    </message>
    <message>
        <source>53 Голос, поющий «О»</source>
        <translation>53 Voice Oohs</translation>
    </message>
    <message>
        <source>54 Синтетический голос</source>
        <translation>54 Synth Voice</translation>
    </message>
    <message>
        <source>55 Оркестровый акцент</source>
        <translation>55 Orchestra Hit</translation>
    </message>
    <message>
        <source>56 Труба</source>
        <translation>56 Trumpet</translation>
    </message>
    <message>
        <source>57 Тромбон</source>
        <translation>57 Trombone</translation>
    </message>
    <message>
        <source>58 Туба</source>
        <translation>58 Tuba</translation>
    </message>
    <message>
        <source>59 Труба с сурдиной</source>
        <translation>59 Muted Trumpet</translation>
    </message>
    <message>
        <source>60 Валторна</source>
        <translation>60 French Horn</translation>
    </message>
    <message>
        <source>61 Медная секция</source>
        <translation>61 Brass Section</translation>
    </message>
    <message>
        <source>62 Синтетические медные духовые 1</source>
        <translation>62 Synth Brass 1</translation>
    </message>
    <message>
        <source>63 Синтетические медные духовые 2</source>
        <translation>63 Synth Brass 2</translation>
    </message>
    <message>
        <source>64 Сопрано-саксофон</source>
        <translation>64 Soprano Sax</translation>
    </message>
    <message>
        <source>65 Альт-саксофон</source>
        <translation>65 Alto Sax</translation>
    </message>
    <message>
        <source>66 Тенор-саксофон</source>
        <translation>66 Tenor Sax</translation>
    </message>
    <message>
        <source>67 Баритон-саксофон</source>
        <translation>67 Baritone Sax</translation>
    </message>
    <message>
        <source>68 Гобой</source>
        <translation>68 Oboe</translation>
    </message>
    <message>
        <source>69 Английский рожок</source>
        <translation>69 English Horn</translation>
    </message>
    <message>
        <source>70 Фагот</source>
        <translation>70 Bassoon</translation>
    </message>
    <message>
        <source>71 Кларнет</source>
        <translation>71 Clarinet</translation>
    </message>
    <message>
        <source>72 Флейта-пикколо</source>
        <translation>72 Piccolo</translation>
    </message>
    <message>
        <source>73 Флейта</source>
        <translation>73 Flute</translation>
    </message>
    <message>
        <source>74 Блокфлейта</source>
        <translation>74 Recorder</translation>
    </message>
    <message>
        <source>75 Флейта Пана </source>
        <translation>75 Pan Flute </translation>
    </message>
    <message>
        <source>76 Бутылочные горлышки</source>
        <translation>76 Blown Bottle</translation>
    </message>
    <message>
        <source>77 Японская бамбуковая флейта</source>
        <translation>77 Shakuhachi</translation>
    </message>
    <message>
        <source>78 Свисток</source>
        <translation>78 Whistle</translation>
    </message>
    <message>
        <source>79 Окарина</source>
        <translation>79 Ocarina</translation>
    </message>
    <message>
        <source>80 Ведущий голос 1 (миандр)</source>
        <translation>80 Lead 1 (square)</translation>
    </message>
    <message>
        <source>81 Ведущий голос 2 (пилообразный)</source>
        <translation>81 Lead 2 (sawtooth)</translation>
    </message>
    <message>
        <source>82 Ведущий голос 3 (каллиопе)</source>
        <translation>82 Lead 3 (calliope)</translation>
    </message>
    <message>
        <source>83 Ведущий голос 4 (чифф)</source>
        <translation>83 Lead 4 (chiff)</translation>
    </message>
    <message>
        <source>84 Ведущий голос 5 (Андская гитара)</source>
        <translation>84 Lead 5 (charang)</translation>
    </message>
    <message>
        <source>85 Ведущий голос 6 (голос)</source>
        <translation>85 Lead 6 (voice)</translation>
    </message>
    <message>
        <source>86 Ведущий голос 7 (квинта)</source>
        <translation>86 Lead 7 (fifths)</translation>
    </message>
    <message>
        <source>87 Ведущий голос 8 (бас+синтезатор)</source>
        <translation>87 Lead 8 (bass + lead)</translation>
    </message>
    <message>
        <source>88 Подголосок 1 («Новая волна»)</source>
        <translation>88 Pad 1 (new age)</translation>
    </message>
    <message>
        <source>89 Подголосок 2 (мягкий звук)</source>
        <translation>89 Pad 2 (warm)</translation>
    </message>
    <message>
        <source>90 Подголосок 3 (полисинтезатор)</source>
        <translation>90 Pad 3 (polysynth)</translation>
    </message>
    <message>
        <source>91 Подголосок 4 (хор)</source>
        <translation>91 Pad 4 (choir)</translation>
    </message>
    <message>
        <source>92 Подголосок 5 («стеклянный» звук)</source>
        <translation>92 Pad 5 (bowed)</translation>
    </message>
    <message>
        <source>93 Подголосок 6 («металлический» звук)</source>
        <translation>93 Pad 6 (metallic)</translation>
    </message>
    <message>
        <source>94 Подголосок 7 (гулкий)</source>
        <translation>94 Pad 7 (halo)</translation>
    </message>
    <message>
        <source>95 Подголосок 8 («Плывущий» звук)</source>
        <translation>95 Pad 8 (sweep)</translation>
    </message>
    <message>
        <source>96 Дождь</source>
        <translation>96 FX 1 (rain)</translation>
    </message>
    <message>
        <source>97 Звуковая дорожка</source>
        <translation>97 FX 2 (soundtrack)</translation>
    </message>
    <message>
        <source>98 «Хрусталь»</source>
        <translation>98 FX 3 (crystal)</translation>
    </message>
    <message>
        <source>99 Атмосфера</source>
        <translation>99 FX 4 (atmosphere)</translation>
    </message>
    <message>
        <source>100 Чистый звук</source>
        <translation>100 FX 5 (brightness)</translation>
    </message>
    <message>
        <source>101 «Гоблины»</source>
        <translation>101 FX 6 (goblins)</translation>
    </message>
    <message>
        <source>102 Эхо</source>
        <translation>102 FX 7 (echoes)</translation>
    </message>
    <message>
        <source>103 «Космический» звук</source>
        <translation>103 FX 8 (sci-fi)</translation>
    </message>
    <message>
        <source>104 Ситар</source>
        <translation>104 Sitar</translation>
    </message>
    <message>
        <source>105 Банджо</source>
        <translation>105 Banjo</translation>
    </message>
    <message>
        <source>106 Японская лютня – шамисэн</source>
        <translation>106 Shamisen</translation>
    </message>
    <message>
        <source>107 Японские гусли – кото</source>
        <translation>107 Koto</translation>
    </message>
    <message>
        <source>108 Калимба</source>
        <translation>108 Kalimba</translation>
    </message>
    <message>
        <source>109 Волынка</source>
        <translation>109 Bagpipe</translation>
    </message>
    <message>
        <source>110 Старинная скрипка – фидл</source>
        <translation>110 Fiddle</translation>
    </message>
    <message>
        <source>111 Североиндийский гобой – шанай</source>
        <translation>111 Shanai</translation>
    </message>
    <message>
        <source>112 Медный колокольчик</source>
        <translation>112 Tinkle Bell</translation>
    </message>
    <message>
        <source>113 Агого</source>
        <translation>113 Agogo</translation>
    </message>
    <message>
        <source>114 Стальные барабаны</source>
        <translation>114 Steel Drums</translation>
    </message>
    <message>
        <source>115 Деревянная коробочка</source>
        <translation>115 Woodblock</translation>
    </message>
    <message>
        <source>116 Барабан тайко</source>
        <translation>116 Taiko Drum</translation>
    </message>
    <message>
        <source>117 Мелодичный том-том</source>
        <translation>117 Melodic Tom</translation>
    </message>
    <message>
        <source>118 Электронные ударные</source>
        <translation>118 Synth Drum</translation>
    </message>
    <message>
        <source>119 Тарелка задом наперед</source>
        <translation>119 Reverse Cymbal</translation>
    </message>
    <message>
        <source>120 Шум гитарных струн</source>
        <translation>120 Guitar Fret Noise</translation>
    </message>
    <message>
        <source>121 Придыхание</source>
        <translation>121 Breath Noise</translation>
    </message>
    <message>
        <source>122 Шум прибоя</source>
        <translation>122 Seashore</translation>
    </message>
    <message>
        <source>123 Птичий щебет</source>
        <translation>123 Bird Tweet</translation>
    </message>
    <message>
        <source>124 Телефонный звонок</source>
        <translation>124 Telephone Ring</translation>
    </message>
    <message>
        <source>125 Вертолет</source>
        <translation>125 Helicopter</translation>
    </message>
    <message>
        <source>126 Аплодисменты</source>
        <translation>126 Applause</translation>
    </message>
    <message>
        <source>127 Ружейный выстрел</source>
        <translation>127 Gunshot</translation>
    </message>
    <message>
        <source>Временной сдвиг басов (назад)</source>
        <translation>Bass time shift (back)</translation>
    </message>
    <message>
        <source>Определение тона</source>
        <translation>Pitch detection</translation>
    </message>
    <message>
        <source>Улучшенные Сенсоры</source>
        <translation>Improved resonators</translation>
    </message>
    <message>
        <source>Корреляторы (одноголосье)</source>
        <translation>Correlators (monophonic)</translation>
    </message>
    <message>
        <source>Сенсоры (ZUZI 2.5)</source>
        <translation>Resonators (ZUZI 2.5)</translation>
    </message>
    <message>
        <source>БПФ (ZUZI 2.3)</source>
        <translation>FFT (ZUZI 2.3)</translation>
    </message>
    <message>
        <source>Временной шаг, мс</source>
        <translation>Time step, ms</translation>
    </message>
    <message>
        <source>Точность определения времени нот.</source>
        <translation>How finely the notes are placed in time</translation>
    </message>
    <message>
        <source> Параметры выбранного метода </source>
        <translation> Settings of the chosen method </translation>
    </message>
    <message>
        <source>Автоподстройка</source>
        <translation>Tuning detection</translation>
    </message>
    <message>
        <source>Одноголосный режим</source>
        <translation>Monophonic mode</translation>
    </message>
    <message>
        <source>Временной сдвиг басов (вперед)</source>
        <translation>Bass time shift (forward)</translation>
    </message>
    <message>
        <source>Звук-&gt;Тон</source>
        <translation>Sound to pitch</translation>
    </message>
    <message>
        <source>Способ поиска нот</source>
        <translation>Note search method</translation>
    </message>
    <message>
        <source>Пиковый</source>
        <translation>Peak</translation>
    </message>
    <message>
        <source>Локальный (ZUZI 2.3)</source>
        <translation>Local (ZUZI 2.3)</translation>
    </message>
    <message>
        <source>Количество нот начинающихся одновременно</source>
        <translation>Number of notes starting at once</translation>
    </message>
    <message>
        <source>Локальный</source>
        <translation>Local</translation>
    </message>
    <message>
        <source>Минимальная длина ноты, мс</source>
        <translation>Shortest note, ms</translation>
    </message>
    <message>
        <source>Более короткие ноты будут отброшены</source>
        <translation>Shorter notes are dropped</translation>
    </message>
    <message>
        <source>Разделять треки по громкости</source>
        <translation>Split tracks by loudness</translation>
    </message>
    <message>
        <source>Тон-&gt;MIDI</source>
        <translation>Pitch to MIDI</translation>
    </message>
    <message>
        <source>Инструмент</source>
        <translation>Instrument</translation>
    </message>
    <message>
        <source>Каким инструментом исполнять ноты</source>
        <translation>The instrument that plays the notes</translation>
    </message>
    <message>
        <source>Опции MIDI</source>
        <translation>MIDI options</translation>
    </message>
    <message>
        <source>Неправильное значение в диалоге</source>
        <translation>Invalid value in the dialog</translation>
    </message>
    <message>
        <source>Ошибка открытия файла</source>
        <translation>Error opening the file</translation>
    </message>
    <message>
        <source>Внутренняя ошибка. Нет данных.</source>
        <translation>Internal error. No data.</translation>
    </message>
    <message>
        <source>Внутренняя ошибка. Неизвестный тип данных.</source>
        <translation>Internal error. Unknown data type.</translation>
    </message>
    <message>
        <source>Другое окно ассоциировано с этим файлом. 
 Закройте его сначала.</source>
        <translation>Another window shows this file. 
 Close it first.</translation>
    </message>
    <message>
        <source>Одновременно можно открыть только один исходный файл.
Закрыть предыдущий исходный файл?</source>
        <translation>Only one source file can be open at a time.
Close the previous source file?</translation>
    </message>
    <message>
        <source>Ошибка установки опций</source>
        <translation>Error applying the options</translation>
    </message>
    <message>
        <source>Не удалось открыть помощь.
</source>
        <translation>Could not open the help.
</translation>
    </message>
    <message>
        <source>Не удалось запустить микшер.
На этой системе не найдены ни pavucontrol, ни настройки звука GNOME, ни alsamixer с программой терминала.</source>
        <translation>Could not start the mixer.
This system has neither pavucontrol, nor the GNOME sound settings, nor alsamixer with a terminal program.</translation>
    </message>
    <message>
        <source>настройки звука GNOME</source>
        <translation>GNOME sound settings</translation>
    </message>
    <message>
        <source>alsamixer в терминале</source>
        <translation>alsamixer in a terminal</translation>
    </message>
    <message>
        <source>Запустить микшер системы (не найден: нужен pavucontrol или alsamixer)</source>
        <translation>Start the system mixer (none found: pavucontrol or alsamixer is needed)</translation>
    </message>
    <message>
        <source>Программа xdg-open, которой рабочий стол открывает файлы и адреса, не установлена (пакет xdg-utils).</source>
        <translation>The program xdg-open, with which the desktop opens files and addresses, is not installed (package xdg-utils).</translation>
    </message>
    <message>
        <source>Программа xdg-open не приняла свою командную строку.</source>
        <translation>The program xdg-open refused its command line.</translation>
    </message>
    <message>
        <source>Файл не найден.</source>
        <translation>File not found.</translation>
    </message>
    <message>
        <source>На этой системе нет программы, которая открывает такие файлы или адреса.</source>
        <translation>This system has no program that opens such files or addresses.</translation>
    </message>
    <message>
        <source>Программа, которой рабочий стол его открывает, сообщила об ошибке.</source>
        <translation>The program the desktop opens it with reported an error.</translation>
    </message>
    <message>
        <source>Ошибка открытия помощи</source>
        <translation>Error opening the help</translation>
    </message>
    <message>
        <source>Установите программу просмотра помощи xchm (пакет xchm).</source>
        <translation>Install the help viewer xchm (package xchm).</translation>
    </message>
    <message>
        <source>Ошибка открытия адреса</source>
        <translation>Error opening the address</translation>
    </message>
    <message>
        <source>Ошибка запуска микшера</source>
        <translation>Error starting the mixer</translation>
    </message>
    <message>
        <source>Не удается открыть файл &lt;%1&gt; для чтения.</source>
        <translation>Cannot open the file “%1” for reading.</translation>
    </message>
    <message>
        <source>Не удалось открыть %1.</source>
        <translation>Could not open %1.</translation>
    </message>
    <message>
        <source>Не удалось открыть помощь.
Файл помощи %1 не найден.</source>
        <translation>Could not open the help.
The help file “%1” was not found.</translation>
    </message>
    <message>
        <source>файл помощи %1</source>
        <translation>the help file “%1”</translation>
    </message>
    <message>
        <source>адрес %1</source>
        <translation>the address “%1”</translation>
    </message>
    <message>
        <source>Не удалось запустить микшер %1.
Программа %2 не запускается.</source>
        <translation>Could not start the mixer %1.
The program %2 could not be started.</translation>
    </message>
    <message>
        <source>Программа просмотра помощи %1 не запускается.</source>
        <translation>The help viewer %1 could not be started.</translation>
    </message>
    <message>
        <source>Программа просмотра помощи %1 завершилась аварийно.</source>
        <translation>The help viewer %1 crashed.</translation>
    </message>
    <message>
        <source>Программа просмотра помощи %1 завершилась с кодом %2.</source>
        <translation>The help viewer %1 exited with code %2.</translation>
    </message>
    <message>
        <source>Запустить микшер системы: %1</source>
        <translation>Start the system mixer: %1</translation>
    </message>
    <message>
        <source>Программа xdg-open завершилась с кодом %1.</source>
        <translation>The program xdg-open exited with code %1.</translation>
    </message>
    <message>
        <source> Язык </source>
        <translation> Language </translation>
    </message>
    <message>
        <source>Как в системе</source>
        <translation>System default</translation>
    </message>
    <message>
        <source>Вступит в силу при следующем запуске</source>
        <translation>Takes effect after a restart</translation>
    </message>
    <message>
        <source>Нейросеть (basic-pitch)</source>
        <translation>Neural network (basic-pitch)</translation>
    </message>
    <message>
        <source>Порог начала ноты</source>
        <translation>Note onset threshold</translation>
    </message>
    <message>
        <source>Чем выше порог, тем увереннее должно быть начало ноты</source>
        <translation>The higher the threshold, the surer a note&apos;s onset must be</translation>
    </message>
    <message>
        <source>Порог звучания ноты</source>
        <translation>Note sustain threshold</translation>
    </message>
    <message>
        <source>Нота звучит, пока её уровень не ниже порога</source>
        <translation>A note sounds while its level stays at or above this threshold</translation>
    </message>
    <message>
        <source>Кратчайшая нота, кадров</source>
        <translation>Shortest note, frames</translation>
    </message>
    <message>
        <source>Кадр - 11,6 мс; ноты не длиннее будут отброшены</source>
        <translation>A frame is 11.6 ms; notes no longer than this are dropped</translation>
    </message>
    <message>
        <source>Найти такт и темп</source>
        <translation>Find beat and tempo</translation>
    </message>
    <message>
        <source>Ноты</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>улучшенные</source>
        <translation>refined</translation>
    </message>
    <message>
        <source>как basic-pitch</source>
        <translation>as basic-pitch</translation>
    </message>
    <message>
        <source>Улучшенные: без ложных гармоник и с точными концами; как basic-pitch: как их делает сам пакет</source>
        <translation>Refined: without false harmonics and with truer ends; as basic-pitch: as the package itself makes them</translation>
    </message>
    <message>
        <source>Сохранить %1 ?</source>
        <translatorcomment>%2 in place of %1: English names the file, not the window&apos;s caption</translatorcomment>
        <translation>Save changes to “%2”?</translation>
    </message>
    <message>
        <source>Файл не существует
%1</source>
        <translation>The file does not exist:
%1</translation>
    </message>
    <message>
        <source>Неизвестный тип файла &lt;%1&gt;</source>
        <translation>The type of the file “%1” is unknown.</translation>
    </message>
    <message>
        <source>Wave Mapper</source>
        <translation>Default device</translation>
    </message>
    <message>
        <source>MIDI Mapper</source>
        <translation>Default device</translation>
    </message>
    <message>
        <source>Ноты MusicXML (*.musicxml *.mxl)</source>
        <translation>MusicXML sheet music (*.musicxml *.mxl)</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Такты и доли</source>
        <translation>Bars and beats</translation>
    </message>
    <message>
        <source>Показать линии тактов и долей</source>
        <translation>Show the bar and beat lines</translation>
    </message>
    <message>
        <source>Изгибы высоты</source>
        <translation>Pitch bends</translation>
    </message>
    <message>
        <source>Вибрато, глиссандо и подтяжки нот пишутся в MIDI как изменения высоты тона</source>
        <translation>Vibrato, slides and bent notes are written to the MIDI file as pitch bends</translation>
    </message>
    <message>
        <source>Задержка</source>
        <translation>Delay</translation>
    </message>
    <message>
        <source>Через сколько после начала ноты нейросеть решает о ней: дольше - точнее</source>
        <translation>How long after a note begins the network decides on it: longer is more accurate</translation>
    </message>
    <message>
        <source>%1 с</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>Полифонический - Нейросеть</source>
        <translation>Polyphonic - Network</translation>
    </message>
    <message>
        <source>Нейросеть отстаёт на %1 с</source>
        <translation>The network is %1 s behind</translation>
    </message>
    <message>
        <source>Ноты:</source>
        <translation>Notes:</translation>
    </message>
    <message>
        <source>Последние распознанные ноты; звучащие - жирным</source>
        <translation>The last notes recognized; those sounding in bold</translation>
    </message>
    <message>
        <source>Ноты и партитура</source>
        <translation>Notes and score</translation>
    </message>
    <message>
        <source>Распознать нейросетью с тактами и темпом и открыть ноты в нотном редакторе (сохранить: MusicXML или MIDI)</source>
        <translation>Recognize with the neural network, with bars and tempo, and open the notes in the note editor (to save as MusicXML or MIDI)</translation>
    </message>
</context>
<context>
    <name>app/options</name>
    <message>
        <source>Опции</source>
        <translation>General options</translation>
    </message>
</context>
<context>
    <name>appmodel</name>
    <message>
        <source>Длина: %d с   Временной шаг: %d мс</source>
        <translation>Length: %d s   Time step: %d ms</translation>
    </message>
    <message>
        <source>Аудио-файл слишком короткий</source>
        <translation>The audio file is too short</translation>
    </message>
    <message>
        <source>%1 s.</source>
        <translation>%1 s</translation>
    </message>
</context>
<context>
    <name>audio</name>
    <message>
        <source>Системе не удается открыть драйвер ACM. Возможно он занят.</source>
        <translation>The system cannot open the ACM driver. It may be busy.</translation>
    </message>
    <message>
        <source>Некорректное состояние секвенцера.</source>
        <translation>Invalid sequencer state.</translation>
    </message>
    <message>
        <source>Не удается запустить таймер.</source>
        <translation>Cannot start the timer.</translation>
    </message>
    <message>
        <source>Не удается установить событие таймера.</source>
        <translation>Cannot set the timer event.</translation>
    </message>
    <message>
        <source>Нет памяти.</source>
        <translation>Out of memory.</translation>
    </message>
    <message>
        <source>Не удается открыть файл для записи.</source>
        <translation>Cannot open the file for writing.</translation>
    </message>
    <message>
        <source>Развертывание исходных данных...</source>
        <translation>Expanding the source data...</translation>
    </message>
    <message>
        <source>Сохранение аудио-файла в...</source>
        <translation>Saving the audio file to...</translation>
    </message>
    <message>
        <source>Файл уже открыт.</source>
        <translation>The file is already open.</translation>
    </message>
    <message>
        <source>Некорректное число отсчетов в секунду.</source>
        <translation>Invalid sample rate.</translation>
    </message>
    <message>
        <source>Некорректное количество каналов.</source>
        <translation>Invalid number of channels.</translation>
    </message>
    <message>
        <source>Некорректное число бит на отсчет.</source>
        <translation>Invalid bit depth.</translation>
    </message>
    <message>
        <source>Неправильное состояние.</source>
        <translation>Invalid state.</translation>
    </message>
    <message>
        <source>Не удается создать новую нить.</source>
        <translation>Cannot create a new thread.</translation>
    </message>
    <message>
        <source>Идентификатор устройства вне диапазона.</source>
        <translation>Device identifier out of range.</translation>
    </message>
    <message>
        <source>Файл уже идентифицирован.</source>
        <translation>The file is already identified.</translation>
    </message>
    <message>
        <source>Файл не идентифицирован.</source>
        <translation>The file is not identified.</translation>
    </message>
    <message>
        <source>Попытка открыть файл не удалась.</source>
        <translation>Could not open the file.</translation>
    </message>
    <message>
        <source>Неизвестное расширение аудио-файла.</source>
        <translation>Unknown audio file extension.</translation>
    </message>
    <message>
        <source>Испорченный аудио-файл.</source>
        <translation>The audio file is damaged.</translation>
    </message>
    <message>
        <source>Формат аудио-файла не поддерживается.</source>
        <translation>The audio file format is not supported.</translation>
    </message>
    <message>
        <source>Попытка открыть CD-дисковод не удалась.</source>
        <translation>Could not open the CD drive.</translation>
    </message>
    <message>
        <source>Нулевой SamplesPerSec.</source>
        <translation>The sample rate is zero.</translation>
    </message>
    <message>
        <source>Нуль каналов.</source>
        <translation>There are no channels.</translation>
    </message>
    <message>
        <source>Некорректный BitsPerSample.</source>
        <translation>Invalid bit depth.</translation>
    </message>
    <message>
        <source>Нулевой WaveProcessor.</source>
        <translation>Null WaveProcessor.</translation>
    </message>
    <message>
        <source>Запись не подготовлена.</source>
        <translation>The recording is not prepared.</translation>
    </message>
    <message>
        <source>Недостаточно места на диске: развертывание займет %1 МБ в папке &lt;%2&gt;, а свободно %3 МБ.</source>
        <translation>Not enough disk space: the expansion needs %1 MB in the folder “%2”, and %3 MB are free.</translation>
    </message>
    <message>
        <source>Аудио-файл слишком длинный.</source>
        <translation>The audio file is too long.</translation>
    </message>
    <message>
        <source>В этом формате его отсчеты не помещаются в 4 ГБ: откройте его в моно или с меньшей частотой.</source>
        <translation>In this format its samples do not fit in 4 GB: open it in mono or at a lower rate.</translation>
    </message>
    <message>
        <source>Испорченный аудио-файл. &lt;%1&gt;
%2</source>
        <translation>The audio file “%1” is damaged.
%2</translation>
    </message>
    <message>
        <source>Файл &lt;%1&gt; длится %2 с, а окно вмещает только его первые %3 с: что дальше, не показывается и не распознаётся.</source>
        <translation>The file &lt;%1&gt; lasts %2 s, and the window holds only its first %3 s: what follows is neither shown nor recognised.</translation>
    </message>
    <message>
        <source>Данные файла не читаются: файл повреждён или не того формата</source>
        <translation>Invalid data found when processing input</translation>
    </message>
    <message>
        <source>Файл кончается раньше, чем его данные</source>
        <translation>End of file</translation>
    </message>
    <message>
        <source>Файл обрезан: его конец потерян</source>
        <translation>The file is cut short: its end is missing</translation>
    </message>
    <message>
        <source>По содержимому это файл формата %1, а не .%2: переименуйте его в *.%3.</source>
        <translation>By its content this file is in the %1 format, not .%2: rename it to *.%3.</translation>
    </message>
    <message>
        <source>В файле нет звуковой дорожки</source>
        <translation>Stream not found</translation>
    </message>
    <message>
        <source>Нет декодера для звука этого файла</source>
        <translation>Decoder not found</translation>
    </message>
    <message>
        <source>Формат файла не распознан</source>
        <translation>Demuxer not found</translation>
    </message>
    <message>
        <source>Эта разновидность формата не поддерживается</source>
        <translation>Not yet implemented in FFmpeg, patches welcome</translation>
    </message>
    <message>
        <source>Чтение файла прервано</source>
        <translation>Immediate exit requested</translation>
    </message>
    <message>
        <source>Ошибка библиотеки FFmpeg: %1</source>
        <translation>FFmpeg library error: %1</translation>
    </message>
</context>
<context>
    <name>controls</name>
    <message>
        <source>&quot;%s&quot; - неверная дата. Значение должно быть не больше &quot;%s&quot;</source>
        <translation>&quot;%s&quot; - invalid date. The value must be no later than &quot;%s&quot;</translation>
    </message>
    <message>
        <source>&quot;%s&quot; - неверная дата. Значение должно быть не меньше &quot;%s&quot;</source>
        <translation>&quot;%s&quot; - invalid date. The value must be no earlier than &quot;%s&quot;</translation>
    </message>
    <message>
        <source>Наименьшая дата должна быть не больше &quot;%s&quot;</source>
        <translation>The earliest date must be no later than &quot;%s&quot;</translation>
    </message>
    <message>
        <source>Наибольшая дата должна быть не меньше &quot;%s&quot;</source>
        <translation>The latest date must be no earlier than &quot;%s&quot;</translation>
    </message>
    <message>
        <source>&quot;%s&quot; - неверная дата. Значение должно быть между &quot;%s&quot; и &quot;%s&quot;</source>
        <translation>&quot;%s&quot; - invalid date. The value must be between &quot;%s&quot; and &quot;%s&quot;</translation>
    </message>
    <message>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Выбор даты</source>
        <translation>Choose a date</translation>
    </message>
    <message>
        <source>Предыдущий месяц|</source>
        <translation>Previous month|</translation>
    </message>
    <message>
        <source>Предыдущий год|</source>
        <translation>Previous year|</translation>
    </message>
    <message>
        <source>Следующий месяц|</source>
        <translation>Next month|</translation>
    </message>
    <message>
        <source>Следующий год|</source>
        <translation>Next year|</translation>
    </message>
    <message>
        <source>Все файлы (*.*)|*.*</source>
        <translation>All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Список</source>
        <translation>Browse</translation>
    </message>
    <message>
        <source>Сведения</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Невозможно загрузить библиотеку &apos;%s&apos;</source>
        <translation>Cannot load the library &apos;%s&apos;</translation>
    </message>
    <message>
        <source>Указанный файл не является исполнимым файлом, динамической библиотекой или файлом иконки</source>
        <translation>The file given is not an executable, a dynamic library or an icon file</translation>
    </message>
    <message>
        <source>Функция не реализована</source>
        <translation>Function not implemented</translation>
    </message>
    <message>
        <source>Копирование</source>
        <translation>Copying</translation>
    </message>
    <message>
        <source>Перемещение</source>
        <translation>Moving</translation>
    </message>
    <message>
        <source>Удаление</source>
        <translation>Deleting</translation>
    </message>
    <message>
        <source>Переименование</source>
        <translation>Renaming</translation>
    </message>
    <message>
        <source>Из «%s» в «%s»</source>
        <translation>From “%s” to “%s”</translation>
    </message>
    <message>
        <source>Из «%s»</source>
        <translation>From “%s”</translation>
    </message>
    <message>
        <source>Подтверждение замены файла</source>
        <translation>Confirm file replacement</translation>
    </message>
    <message>
        <source>В папке «%s» уже есть файл «%s».
Заменить его?</source>
        <translation>The folder “%s” already has a file “%s”.
Replace it?</translation>
    </message>
    <message>
        <source>Подтверждение создания папки</source>
        <translation>Confirm folder creation</translation>
    </message>
    <message>
        <source>Папки «%s» нет.
Создать её?</source>
        <translation>The folder “%s” does not exist.
Create it?</translation>
    </message>
    <message>
        <source>Подтверждение удаления</source>
        <translation>Confirm deletion</translation>
    </message>
    <message>
        <source>Переместить «%s» в корзину?</source>
        <translation>Move “%s” to the trash?</translation>
    </message>
    <message>
        <source>Переместить эти объекты (%d) в корзину?</source>
        <translation>Move these %d items to the trash?</translation>
    </message>
    <message>
        <source>Удалить «%s» безвозвратно?</source>
        <translation>Delete “%s” permanently?</translation>
    </message>
    <message>
        <source>Удалить эти объекты (%d) безвозвратно?</source>
        <translation>Permanently delete these %d items?</translation>
    </message>
    <message>
        <source>Ошибка копирования</source>
        <translation>Copy error</translation>
    </message>
    <message>
        <source>Ошибка перемещения</source>
        <translation>Move error</translation>
    </message>
    <message>
        <source>Ошибка удаления</source>
        <translation>Delete error</translation>
    </message>
    <message>
        <source>Ошибка переименования</source>
        <translation>Rename error</translation>
    </message>
    <message>
        <source>Не удаётся найти «%s».</source>
        <translation>Cannot find “%s”.</translation>
    </message>
    <message>
        <source>Не удаётся скопировать «%s» в «%s».</source>
        <translation>Cannot copy “%s” to “%s”.</translation>
    </message>
    <message>
        <source>Не удаётся переместить «%s» в «%s».</source>
        <translation>Cannot move “%s” to “%s”.</translation>
    </message>
    <message>
        <source>Не удаётся удалить «%s».</source>
        <translation>Cannot delete “%s”.</translation>
    </message>
    <message>
        <source>Не удаётся переместить «%s» в корзину.</source>
        <translation>Cannot move “%s” to the trash.</translation>
    </message>
    <message>
        <source>Не удаётся переименовать «%s» в «%s».</source>
        <translation>Cannot rename “%s” to “%s”.</translation>
    </message>
    <message>
        <source>Не удаётся скопировать «%s» в саму себя.</source>
        <translation>Cannot copy “%s” into itself.</translation>
    </message>
    <message>
        <source>Не указано, куда.</source>
        <translation>No destination given.</translation>
    </message>
    <message>
        <source>Копия %s</source>
        <translation>Copy of %s</translation>
    </message>
    <message>
        <source>Копия (%d) %s</source>
        <translation>Copy (%d) of %s</translation>
    </message>
    <message>
        <source>Неизвестная версия изображения GIF</source>
        <translation>Unknown GIF image version</translation>
    </message>
    <message>
        <source>Ошибка кодировки данных в формат GIF</source>
        <translation>Error encoding the data as GIF</translation>
    </message>
    <message>
        <source>Неверные данные в формате GIF</source>
        <translation>Invalid GIF data</translation>
    </message>
    <message>
        <source>Размер кода GIF не принадлежит диапазону от 2 до 9</source>
        <translation>The GIF code size is not in the range 2 to 9</translation>
    </message>
    <message>
        <source>Неверное число цветов; должно быть степенью числа 2</source>
        <translation>Invalid number of colors; it must be a power of 2</translation>
    </message>
    <message>
        <source>Неопределенное расширение GIF: %.2x</source>
        <translation>Undefined GIF extension: %.2x</translation>
    </message>
    <message>
        <source>Нет данных для записи в формате GIF</source>
        <translation>No data to write as GIF</translation>
    </message>
    <message>
        <source>Невозможно изменить размер изображения GIF</source>
        <translation>Cannot resize the GIF image</translation>
    </message>
</context>
<context>
    <name>core</name>
    <message>
        <source>Установлен неправильный метод преобразования Звук-&gt;Тон</source>
        <translation>An invalid sound-to-pitch method is set</translation>
    </message>
    <message>
        <source>Временной шаг должен лежать в диапазоне 7..200</source>
        <translation>The time step must be in the range 7..200</translation>
    </message>
    <message>
        <source>Временной сдвиг басов для БПФ должен лежать в диапазоне 0..100</source>
        <translation>The bass time shift for FFT must be in the range 0..100</translation>
    </message>
    <message>
        <source>Временной сдвиг басов для Сенсоров должен лежать в диапазоне 0..100</source>
        <translation>The bass time shift for Resonators must be in the range 0..100</translation>
    </message>
    <message>
        <source>Временной сдвиг басов для Улуч. Сенсоров должен лежать в диапазоне 0..100</source>
        <translation>The bass time shift for Improved resonators must be in the range 0..100</translation>
    </message>
    <message>
        <source>Автоподстройка для Улуч. Сенсоров должна быть 1(true) или 0(false)</source>
        <translation>Tuning detection for Improved resonators must be 1 (true) or 0 (false)</translation>
    </message>
    <message>
        <source>Фильтр гармоник для Улуч. Сенсоров должен быть либо 1(true) либо 0(false)</source>
        <translation>The harmonics filter for Improved resonators must be 1 (true) or 0 (false)</translation>
    </message>
    <message>
        <source>Однголосье для Улуч. Сенсоров должно быть 1(true) или 0(false)</source>
        <translation>Monophonic mode for Improved resonators must be 1 (true) or 0 (false)</translation>
    </message>
    <message>
        <source>Временной сдвиг басов для Корреляторов должен лежать в диапазоне 0..100</source>
        <translation>The bass time shift for Correlators must be in the range 0..100</translation>
    </message>
    <message>
        <source>Автоподстройка для Корреляторов должна быть 1(true) или 0(false)</source>
        <translation>Tuning detection for Correlators must be 1 (true) or 0 (false)</translation>
    </message>
    <message>
        <source>Установлен неправильный метод преобразования Тон-&gt;MIDI</source>
        <translation>An invalid pitch-to-MIDI method is set</translation>
    </message>
    <message>
        <source>Минимальная длина ноты должна лежать в диапазоне 7..2000</source>
        <translation>The shortest note must be in the range 7..2000</translation>
    </message>
    <message>
        <source>Единственный трек должен быть 1(true) либо 0(false)</source>
        <translation>Single track must be 1 (true) or 0 (false)</translation>
    </message>
    <message>
        <source>Инструмент должен быть в диапазоне 0..127</source>
        <translation>The instrument must be in the range 0..127</translation>
    </message>
    <message>
        <source>Полифония для Локального должна быть в диапазоне 1..9</source>
        <translation>The polyphony for Local must be in the range 1..9</translation>
    </message>
    <message>
        <source>Полифония для Пикового должна быть в диапазоне 1..18</source>
        <translation>The polyphony for Peak must be in the range 1..18</translation>
    </message>
    <message>
        <source>Темп MIDI должен быть в диапазоне 30..250</source>
        <translation>The MIDI tempo must be in the range 30..250</translation>
    </message>
    <message>
        <source>Установлен неправильный размер MIDI</source>
        <translation>An invalid MIDI time signature is set</translation>
    </message>
    <message>
        <source>Установлена неправильная тональность MIDI</source>
        <translation>An invalid MIDI key is set</translation>
    </message>
    <message>
        <source>Минорная тональность MIDI должна быть 1(минор) или 0(мажор)</source>
        <translation>MIDI minor key must be 1 (minor) or 0 (major)</translation>
    </message>
    <message>
        <source>Коэффициент эквалайзера должен быть в диапазоне 0..1000</source>
        <translation>An equalizer gain must be in the range 0..1000</translation>
    </message>
    <message>
        <source>Неизвестный параметр в данных алгоритма</source>
        <translation>Unknown parameter in the algorithm data</translation>
    </message>
    <message>
        <source>Слишком много временных файлов</source>
        <translation>Too many temporary files</translation>
    </message>
    <message>
        <source>Не удается создать временный файл</source>
        <translation>Cannot create a temporary file</translation>
    </message>
    <message>
        <source>Действие было отменено пользователем.</source>
        <translation>The action was canceled by the user.</translation>
    </message>
    <message>
        <source>Неизвестная ошибка.</source>
        <translation>Unknown error.</translation>
    </message>
    <message>
        <source>Не удается создать новую нить.</source>
        <translation>Cannot create a new thread.</translation>
    </message>
    <message>
        <source>Пауза</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>Продолжить</source>
        <translation>Continue</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Не удается открыть файл &lt;%1&gt; для записи.</source>
        <translation>Cannot open the file “%1” for writing.</translation>
    </message>
    <message>
        <source>Не удается открыть файл &lt;%1&gt; для чтения.</source>
        <translation>Cannot open the file “%1” for reading.</translation>
    </message>
    <message>
        <source>Запись файла &lt;%1&gt; не удалась.</source>
        <translation>Writing the file “%1” failed.</translation>
    </message>
    <message>
        <source>Чтение файла &lt;%1&gt; не удалось.</source>
        <translation>Reading the file “%1” failed.</translation>
    </message>
    <message>
        <source>Ошибка чтения из реестра программы</source>
        <translation>Error reading the program&apos;s settings</translation>
    </message>
    <message>
        <source>Ошибка записи в реестр программы</source>
        <translation>Error writing the program&apos;s settings</translation>
    </message>
    <message>
        <source>Не удается прочесть байт из потока.</source>
        <translation>Cannot read a byte from the stream.</translation>
    </message>
    <message>
        <source>Неизвестный идентификатор формата данных</source>
        <translation>Unknown data format identifier</translation>
    </message>
    <message>
        <source>Неизвестная версия формата данных</source>
        <translation>Unknown data format version</translation>
    </message>
    <message>
        <source>Ссылка не найдена.</source>
        <translation>Reference not found.</translation>
    </message>
    <message>
        <source>Несовпадение идентификаторов.</source>
        <translation>Identifier mismatch.</translation>
    </message>
    <message>
        <source>Неправильный формат данных</source>
        <translation>Invalid data format</translation>
    </message>
    <message>
        <source>Порог начала ноты для Нейросети должен лежать в диапазоне 0,01..0,99</source>
        <translation>The note onset threshold for the Neural network must be in the range 0.01..0.99</translation>
    </message>
    <message>
        <source>Порог звучания ноты для Нейросети должен лежать в диапазоне 0,01..0,99</source>
        <translation>The note sustain threshold for the Neural network must be in the range 0.01..0.99</translation>
    </message>
    <message>
        <source>Кратчайшая нота для Нейросети должна лежать в диапазоне 1..200 кадров</source>
        <translation>The shortest note for the Neural network must be in the range 1..200 frames</translation>
    </message>
    <message>
        <source>%1 &lt;%2&gt;</source>
        <translation>%1 “%2”</translation>
    </message>
    <message>
        <source>Ссылка &lt;%1&gt; лежит в общей папке и принадлежит другому пользователю: сохранение по ней не выполняется.</source>
        <translation>The link “%1” lies in a shared folder and belongs to another user: the save does not follow it.</translation>
    </message>
    <message>
        <source>Ноты Нейросети должны быть 0 (улучшенные) или 1 (как basic-pitch)</source>
        <translation>The neural network&apos;s notes must be 0 (refined) or 1 (as basic-pitch)</translation>
    </message>
    <message>
        <source>Поиск такта и темпа включается значением 1 и выключается значением 0</source>
        <translation>Finding the beat and tempo is turned on by the value 1 and off by 0</translation>
    </message>
    <message>
        <source>Изгибы высоты Нейросети должны быть 1 (вкл.) или 0 (выкл.)</source>
        <translation>The neural network&apos;s pitch bends must be 1 (on) or 0 (off)</translation>
    </message>
    <message>
        <source>Устойчивая доля не найдена</source>
        <translation>No steady beat found</translation>
    </message>
    <message>
        <source>Темп файла &lt;%1&gt; выходит за пределы от 1 до 1000 четвертей в минуту на такт: такты и доли файла не прочитаны, ноты открыты без них.</source>
        <translation>The tempo of the file &lt;%1&gt; lies outside 1 to 1000 quarter notes a minute over a bar: the file&apos;s bars and beats were not read, and the notes are open without them.</translation>
    </message>
    <message>
        <source>Нота в %1 с лежит дальше, чем вмещает документ (%2 с).</source>
        <translation>A note at %1 s lies beyond what a document holds (%2 s).</translation>
    </message>
    <message>
        <source>Размер %1/2^%2: знаменатель размера не бывает больше 2^30.</source>
        <translation>Time signature %1/2^%2: no time signature has a denominator above 2^30.</translation>
    </message>
    <message>
        <source>Длина события темпа — %1, а должна быть 3 байта.</source>
        <translation>A tempo event is %1 bytes long; it must be 3.</translation>
    </message>
</context>
<context>
    <name>documents</name>
    <message>
        <source>Ошибка чтения файла Редактор Radedeza. </source>
        <translation>Error reading the Radedeza Editor file. </translation>
    </message>
    <message>
        <source>Ошибка записи файла Редактор Radedeza. </source>
        <translation>Error writing the Radedeza Editor file. </translation>
    </message>
    <message>
        <source>Дополнение файла &lt;%1&gt; повреждено и не прочитано: ноты открыты без него.</source>
        <translation>The addition to the file “%1” is damaged and was not read: the notes were opened without it.</translation>
    </message>
    <message>
        <source>Ошибка чтения файла MAP. </source>
        <translation>Error reading the MAP file. </translation>
    </message>
    <message>
        <source>Ошибка записи файла MAP. </source>
        <translation>Error writing the MAP file. </translation>
    </message>
    <message>
        <source>Ошибка чтения файла GS. </source>
        <translation>Error reading the GS file. </translation>
    </message>
    <message>
        <source>Ошибка записи файла GS. </source>
        <translation>Error writing the GS file. </translation>
    </message>
    <message>
        <source>Ошибка чтения MIDI-файла</source>
        <translation>Error reading the MIDI file</translation>
    </message>
    <message>
        <source>Морские волны</source>
        <translation>Sea waves</translation>
    </message>
    <message>
        <source>География</source>
        <translation>Geography</translation>
    </message>
    <message>
        <source>Неизвестный тип данных</source>
        <translation>Unknown data type</translation>
    </message>
    <message>
        <source>Ошибка открытия файла</source>
        <translation>Error opening the file</translation>
    </message>
    <message>
        <source>Данный тип файла не поддерживается</source>
        <translation>This file type is not supported</translation>
    </message>
    <message>
        <source>Длина файла отличается от оригинальной</source>
        <translation>The file length differs from the original</translation>
    </message>
    <message>
        <source>Аудио-файл отсутствует</source>
        <translation>The audio file is missing</translation>
    </message>
    <message>
        <source>Ошибка открытия исходного файла</source>
        <translation>Error opening the source file</translation>
    </message>
    <message>
        <source>Не сохраненный </source>
        <translation>Unsaved </translation>
    </message>
    <message>
        <source>Ноты не помещаются в партитуру: больше 100000 тактов.</source>
        <translation>The notes do not fit into a score: more than 100000 bars.</translation>
    </message>
    <message>
        <source>Ноты не помещаются в партитуру: больше 500000 нот и пауз.</source>
        <translation>The notes do not fit into a score: more than 500000 notes and rests.</translation>
    </message>
    <message>
        <source>Не хватает памяти.</source>
        <translation>Not enough memory.</translation>
    </message>
</context>
<context>
    <name>forms</name>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Ошибка</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Предупреждение</source>
        <translation>Warning</translation>
    </message>
    <message>
        <source>Информация</source>
        <translation>Information</translation>
    </message>
    <message>
        <source>Подтверждение</source>
        <translation>Confirmation</translation>
    </message>
    <message>
        <source>&amp;Да</source>
        <translation>&amp;Yes</translation>
    </message>
    <message>
        <source>&amp;Нет</source>
        <translation>&amp;No</translation>
    </message>
    <message>
        <source>Отмена</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>&amp;Прервать</source>
        <translation>&amp;Abort</translation>
    </message>
    <message>
        <source>&amp;Повторить</source>
        <translation>&amp;Retry</translation>
    </message>
    <message>
        <source>&amp;Пропустить</source>
        <translation>&amp;Ignore</translation>
    </message>
    <message>
        <source>&amp;Все</source>
        <translation>&amp;All</translation>
    </message>
    <message>
        <source>Н&amp;ет для всех</source>
        <translation>N&amp;o to all</translation>
    </message>
    <message>
        <source>Да для &amp;всех</source>
        <translation>Yes to &amp;all</translation>
    </message>
    <message>
        <source>&amp;Справка</source>
        <translation>&amp;Help</translation>
    </message>
</context>
<context>
    <name>mm</name>
    <message>
        <source>Ошибки нет.</source>
        <translation>No error.</translation>
    </message>
    <message>
        <source>Неизвестная ошибка устройства.</source>
        <translation>Unknown device error.</translation>
    </message>
    <message>
        <source>Устройство с таким номером не найдено.</source>
        <translation>No device with this number was found.</translation>
    </message>
    <message>
        <source>Драйвер устройства не включен.</source>
        <translation>The device driver is not enabled.</translation>
    </message>
    <message>
        <source>Устройство уже занято другой программой.</source>
        <translation>The device is already taken by another program.</translation>
    </message>
    <message>
        <source>Неверный дескриптор устройства.</source>
        <translation>Invalid device handle.</translation>
    </message>
    <message>
        <source>В системе нет драйвера устройства.</source>
        <translation>The system has no driver for the device.</translation>
    </message>
    <message>
        <source>Недостаточно памяти для работы устройства.</source>
        <translation>Not enough memory for the device.</translation>
    </message>
    <message>
        <source>Устройство не поддерживает эту функцию.</source>
        <translation>The device does not support this function.</translation>
    </message>
    <message>
        <source>Передан неверный флаг.</source>
        <translation>An invalid flag was passed.</translation>
    </message>
    <message>
        <source>Передан неверный параметр.</source>
        <translation>An invalid parameter was passed.</translation>
    </message>
    <message>
        <source>Устройство не поддерживает этот формат звука.</source>
        <translation>The device does not support this sound format.</translation>
    </message>
    <message>
        <source>Устройство еще работает с буферами.</source>
        <translation>The device is still working with the buffers.</translation>
    </message>
    <message>
        <source>Буфер не подготовлен.</source>
        <translation>The buffer is not prepared.</translation>
    </message>
    <message>
        <source>Устройство MIDI занято.</source>
        <translation>The MIDI device is busy.</translation>
    </message>
    <message>
        <source>Неизвестный код ошибки устройства (%1).</source>
        <translation>Unknown device error code (%1).</translation>
    </message>
    <message>
        <source>Для вывода MIDI нет синтезатора: встроенному синтезатору FluidSynth не найден звуковой шрифт General MIDI. Установите пакет fluid-soundfont-gm (или timgm6mb-soundfont), укажите файл .sf2 в переменной окружения RZ_SOUNDFONT или запустите синтезатор с портом секвенсора ALSA (fluidsynth, timidity).</source>
        <translation>There is no synthesizer for the MIDI output: the built-in FluidSynth synthesizer found no General MIDI sound font. Install the package fluid-soundfont-gm (or timgm6mb-soundfont), name a .sf2 file in the environment variable RZ_SOUNDFONT, or start a synthesizer with an ALSA sequencer port (fluidsynth, timidity).</translation>
    </message>
    <message>
        <source>Синтезатор %1 не может открыть устройство вывода звука %2: %3</source>
        <translation>The synthesizer %1 cannot open the sound output device %2: %3</translation>
    </message>
    <message>
        <source>Устройство записи звука ALSA «%1» не открывается: %2</source>
        <translation>The ALSA sound recording device “%1” does not open: %2</translation>
    </message>
    <message>
        <source>Устройство вывода звука ALSA «%1» не открывается: %2</source>
        <translation>The ALSA sound output device “%1” does not open: %2</translation>
    </message>
    <message>
        <source>Формат аудио-файла не поддерживается.</source>
        <translation>The audio file format is not supported.</translation>
    </message>
    <message>
        <source>Испорченный аудио-файл.</source>
        <translation>The audio file is damaged.</translation>
    </message>
    <message>
        <source>Не удается открыть файл &lt;%1&gt; для чтения.</source>
        <translation>Cannot open the file “%1” for reading.</translation>
    </message>
</context>
<context>
    <name>noteeditor</name>
    <message>
        <source>Заглушена</source>
        <translation>Muted</translation>
    </message>
    <message>
        <source>Время:</source>
        <translation>Time:</translation>
    </message>
    <message>
        <source>Нота:</source>
        <translation>Note:</translation>
    </message>
    <message>
        <source>Громк:</source>
        <translation>Vel:</translation>
    </message>
    <message>
        <source>Длит:</source>
        <translation>Dur:</translation>
    </message>
    <message>
        <source>Канал:</source>
        <translation>Chan:</translation>
    </message>
    <message>
        <source>Трек:</source>
        <translation>Track:</translation>
    </message>
    <message>
        <source>Инструмент:</source>
        <translation>Instrument:</translation>
    </message>
    <message>
        <source>Редактор Radedeza файлы (*.wne)|*.wne|Все файлы (*.*)|*.*</source>
        <translation>Radedeza Editor files (*.wne)|*.wne|All files (*.*)|*.*</translation>
    </message>
    <message>
        <source>Сохранить файлы Редактор Radedeza</source>
        <translation>Save Radedeza Editor file</translation>
    </message>
    <message>
        <source>Увеличить</source>
        <translation>Zoom in</translation>
    </message>
    <message>
        <source>Увеличить масштаб нотного редактора</source>
        <translation>Zoom the note editor in</translation>
    </message>
    <message>
        <source>Уменьшить</source>
        <translation>Zoom out</translation>
    </message>
    <message>
        <source>Уменьшить масштаб нотного редактора</source>
        <translation>Zoom the note editor out</translation>
    </message>
    <message>
        <source>Цвета</source>
        <translation>Colors</translation>
    </message>
    <message>
        <source>Настроить цветовую схему нотного редактора</source>
        <translation>Set the note editor colors</translation>
    </message>
    <message>
        <source>Создать MIDI-файл из текущего содержимого редактора</source>
        <translation>Make a MIDI file of the editor&apos;s contents</translation>
    </message>
    <message>
        <source>Отменить</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Отменить последнее действие</source>
        <translation>Undo the last action</translation>
    </message>
    <message>
        <source>Правка</source>
        <translation>Edit</translation>
    </message>
    <message>
        <source>Включить режим редактирования</source>
        <translation>Turn on the edit mode</translation>
    </message>
    <message>
        <source>Стереть</source>
        <translation>Erasing</translation>
    </message>
    <message>
        <source>Включить режим стирания</source>
        <translation>Turn on the erase mode</translation>
    </message>
    <message>
        <source>Параметры</source>
        <translation>Settings</translation>
    </message>
    <message>
        <source>Редактировать параметры новой ноты</source>
        <translation>Edit the new note settings</translation>
    </message>
    <message>
        <source>Создавать Ноты</source>
        <translation>Create notes</translation>
    </message>
    <message>
        <source>Склеивать</source>
        <translation>Join</translation>
    </message>
    <message>
        <source>Играть</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Режим проигрывания</source>
        <translation>Playback mode</translation>
    </message>
    <message>
        <source>Уменьшить высоту нот</source>
        <translation>Make the note rows shorter</translation>
    </message>
    <message>
        <source>Увеличить высоту нот</source>
        <translation>Make the note rows taller</translation>
    </message>
    <message>
        <source>Растянуть по времени</source>
        <translation>Stretch in time</translation>
    </message>
    <message>
        <source>Сжать по времени</source>
        <translation>Compress in time</translation>
    </message>
    <message>
        <source>Стоп</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Проиграть экран</source>
        <translation>Play visible notes</translation>
    </message>
    <message>
        <source>&amp;Редактировать</source>
        <translation>&amp;Edit</translation>
    </message>
    <message>
        <source>Редактировать ноту</source>
        <translation>Edit the note</translation>
    </message>
    <message>
        <source>Стереть ноту</source>
        <translation>Erase the note</translation>
    </message>
    <message>
        <source>Заглушить(Вернуть) ноту</source>
        <translation>Mute or unmute the note</translation>
    </message>
    <message>
        <source>Проиграть</source>
        <translation>Play</translation>
    </message>
    <message>
        <source>Проиграть все видимые ноты</source>
        <translation>Play all visible notes</translation>
    </message>
    <message>
        <source>Проиграть замеделенно</source>
        <translation>Play slowly</translation>
    </message>
    <message>
        <source>Проиграть все видимые ноты в замедленном темпе</source>
        <translation>Play all visible notes at a slower tempo</translation>
    </message>
    <message>
        <source>Проиграть экран синхронно</source>
        <translation>Play visible notes with the source</translation>
    </message>
    <message>
        <source>Проиграть одновременно с исходным звуком</source>
        <translation>Play together with the source sound</translation>
    </message>
    <message>
        <source>Проиграть Все</source>
        <translation>Play all</translation>
    </message>
    <message>
        <source>Проиграть всю композицию</source>
        <translation>Play the whole piece</translation>
    </message>
    <message>
        <source>Режим</source>
        <translation>Mode</translation>
    </message>
    <message>
        <source>Редактирование</source>
        <translation>Editing</translation>
    </message>
    <message>
        <source>Создавать &amp;ноты</source>
        <translation>Create &amp;notes</translation>
    </message>
    <message>
        <source>Включить/выключить создание нот</source>
        <translation>Turn note creation on or off</translation>
    </message>
    <message>
        <source>Склеивать ноты</source>
        <translation>Join notes</translation>
    </message>
    <message>
        <source>Включить/выключить склеивание нот</source>
        <translation>Turn note joining on or off</translation>
    </message>
    <message>
        <source>Операции</source>
        <translation>Operations</translation>
    </message>
    <message>
        <source>Параметры новой ноты</source>
        <translation>New note settings</translation>
    </message>
    <message>
        <source>Настройка цвета</source>
        <translation>Note editor colors</translation>
    </message>
    <message>
        <source>Создать MIDI-файл</source>
        <translation>Make MIDI file</translation>
    </message>
    <message>
        <source>Свойства MIDI-файла</source>
        <translation>MIDI file properties</translation>
    </message>
    <message>
        <source>Показать ноты: голоса и сетку</source>
        <translation>Show the score: voices and grid</translation>
    </message>
    <message>
        <source>Показать, как запишутся ноты MusicXML: голоса, станы и сетку</source>
        <translation>Show how the MusicXML sheet music will write the notes: voices, staves and grid</translation>
    </message>
    <message>
        <source>Ошибка записи файла Редактор Radedeza</source>
        <translation>Error writing the Radedeza Editor file</translation>
    </message>
    <message>
        <source>Ошибка окна MIDI</source>
        <translation>MIDI window error</translation>
    </message>
    <message>
        <source>Ошибка проигрывания MIDI</source>
        <translation>MIDI playback error</translation>
    </message>
    <message>
        <source>Фон</source>
        <translation>Background</translation>
    </message>
    <message>
        <source>Средняя точка спектра</source>
        <translation>Spectrum middle point</translation>
    </message>
    <message>
        <source>Максимальная точка спектра</source>
        <translation>Spectrum maximum point</translation>
    </message>
    <message>
        <source>Ноты</source>
        <translation>Notes</translation>
    </message>
    <message>
        <source>Выделенные ноты</source>
        <translation>Selected notes</translation>
    </message>
    <message>
        <source>Передвигаемые ноты</source>
        <translation>Moving notes</translation>
    </message>
    <message>
        <source>Позиция проигрывания</source>
        <translation>Playback position</translation>
    </message>
    <message>
        <source>Заливка нот</source>
        <translation>Note fill</translation>
    </message>
    <message>
        <source>Заглушенные ноты</source>
        <translation>Muted notes</translation>
    </message>
    <message>
        <source>Заливка заглушенных нот</source>
        <translation>Muted note fill</translation>
    </message>
    <message>
        <source>Параметры ноты по умолчанию</source>
        <translation>New note settings</translation>
    </message>
    <message>
        <source>Громк</source>
        <translation>Velocity</translation>
    </message>
    <message>
        <source>Длит, с</source>
        <translation>Duration, s</translation>
    </message>
    <message>
        <source>Канал</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>Трек</source>
        <translation>Track</translation>
    </message>
    <message>
        <source>Инструмент</source>
        <translation>Instrument</translation>
    </message>
    <message>
        <source>ОК</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Помощь</source>
        <translation>Help</translation>
    </message>
    <message>
        <source>Параметры ноты</source>
        <translation>Note settings</translation>
    </message>
    <message>
        <source>Время, с</source>
        <translation>Time, s</translation>
    </message>
    <message>
        <source>Нота</source>
        <translation>Note</translation>
    </message>
    <message>
        <source>Цвета нотного редактора</source>
        <translation>Note editor colors</translation>
    </message>
    <message>
        <source>Изменить</source>
        <translation>Change</translation>
    </message>
    <message>
        <source>Схема</source>
        <translation>Scheme</translation>
    </message>
    <message>
        <source>Применить</source>
        <translation>Apply</translation>
    </message>
    <message>
        <source>Контраст </source>
        <translation>Contrast </translation>
    </message>
    <message>
        <source>Неправильный индекс цвета.</source>
        <translation>Invalid color index.</translation>
    </message>
    <message>
        <source>Редактор Radedeza - цвета</source>
        <translation>Note editor colors</translation>
    </message>
    <message>
        <source>Редактор Radedeza - цвета - только MIDI</source>
        <translation>Note editor colors - MIDI only</translation>
    </message>
    <message>
        <source>Время: </source>
        <translation>Time: </translation>
    </message>
    <message>
        <source>Нота: </source>
        <translation>Note: </translation>
    </message>
    <message>
        <source>Громк: </source>
        <translation>Vel: </translation>
    </message>
    <message>
        <source>Длит: </source>
        <translation>Dur: </translation>
    </message>
    <message>
        <source>Канал: </source>
        <translation>Chan: </translation>
    </message>
    <message>
        <source>Трек: </source>
        <translation>Track: </translation>
    </message>
    <message>
        <source>Инструмент: </source>
        <translation>Instrument: </translation>
    </message>
    <message>
        <source>Выделено нот: %1</source>
        <translation>Selected notes: %1</translation>
    </message>
    <message>
        <source>Повторить</source>
        <translation>Redo</translation>
    </message>
    <message>
        <source>Повторить отменённое действие</source>
        <translation>Redo the action last undone</translation>
    </message>
    <message>
        <source>Вырезать</source>
        <translation>Cut</translation>
    </message>
    <message>
        <source>Вырезать выделенные ноты</source>
        <translation>Cut the selected notes</translation>
    </message>
    <message>
        <source>Копировать</source>
        <translation>Copy</translation>
    </message>
    <message>
        <source>Копировать выделенные ноты</source>
        <translation>Copy the selected notes</translation>
    </message>
    <message>
        <source>Вставить</source>
        <translation>Paste</translation>
    </message>
    <message>
        <source>Вставить ноты у курсора проигрывания</source>
        <translation>Paste notes at the play cursor</translation>
    </message>
    <message>
        <source>Дублировать</source>
        <translation>Duplicate</translation>
    </message>
    <message>
        <source>Копия выделенных нот следом за ними, на целое число тактов или шагов сетки позже</source>
        <translation>A copy of the selected notes after them, a whole number of bars or grid steps later</translation>
    </message>
    <message>
        <source>Выделить все</source>
        <translation>Select All</translation>
    </message>
    <message>
        <source>Выделить все ноты</source>
        <translation>Select all notes</translation>
    </message>
    <message>
        <source>Снять выделение</source>
        <translation>Select None</translation>
    </message>
    <message>
        <source>Сдвинуть</source>
        <translation>Move</translation>
    </message>
    <message>
        <source>Раньше на шаг</source>
        <translation>Earlier by a Step</translation>
    </message>
    <message>
        <source>Сдвинуть выделенные ноты раньше на шаг сетки</source>
        <translation>Move the selected notes earlier by a grid step</translation>
    </message>
    <message>
        <source>Позже на шаг</source>
        <translation>Later by a Step</translation>
    </message>
    <message>
        <source>Сдвинуть выделенные ноты позже на шаг сетки</source>
        <translation>Move the selected notes later by a grid step</translation>
    </message>
    <message>
        <source>Выше на полутон</source>
        <translation>Up a Semitone</translation>
    </message>
    <message>
        <source>Сдвинуть выделенные ноты выше на полутон</source>
        <translation>Move the selected notes up a semitone</translation>
    </message>
    <message>
        <source>Ниже на полутон</source>
        <translation>Down a Semitone</translation>
    </message>
    <message>
        <source>Сдвинуть выделенные ноты ниже на полутон</source>
        <translation>Move the selected notes down a semitone</translation>
    </message>
    <message>
        <source>Выше на октаву</source>
        <translation>Up an Octave</translation>
    </message>
    <message>
        <source>Сдвинуть выделенные ноты выше на октаву</source>
        <translation>Move the selected notes up an octave</translation>
    </message>
    <message>
        <source>Ниже на октаву</source>
        <translation>Down an Octave</translation>
    </message>
    <message>
        <source>Сдвинуть выделенные ноты ниже на октаву</source>
        <translation>Move the selected notes down an octave</translation>
    </message>
    <message>
        <source>Растянуть по времени...</source>
        <translation>Stretch in Time...</translation>
    </message>
    <message>
        <source>Растянуть выделенные ноты по времени</source>
        <translation>Stretch the selected notes in time</translation>
    </message>
    <message>
        <source>Громкость, %</source>
        <translation>Volume, %</translation>
    </message>
    <message>
        <source>Параметры выделенных нот</source>
        <translation>Attributes of the Selected Notes</translation>
    </message>
    <message>
        <source>Растянуть выделенные ноты</source>
        <translation>Stretch the selected notes</translation>
    </message>
    <message>
        <source>Длительность, %</source>
        <translation>Duration, %</translation>
    </message>
    <message>
        <source>%1 триоли</source>
        <translation>%1 triplets</translation>
    </message>
    <message>
        <source>Квантование</source>
        <translation>Quantize</translation>
    </message>
    <message>
        <source>Сетка</source>
        <translation>Grid</translation>
    </message>
    <message>
        <source>Сила, %</source>
        <translation>Strength, %</translation>
    </message>
    <message>
        <source>Свинг, %</source>
        <translation>Swing, %</translation>
    </message>
    <message>
        <source>Только начала нот</source>
        <translation>Note starts only</translation>
    </message>
    <message>
        <source>Начала и концы нот</source>
        <translation>Note starts and ends</translation>
    </message>
    <message>
        <source>Темп и размер</source>
        <translation>Tempo and time signature</translation>
    </message>
    <message>
        <source>Темп (четвертей в минуту)</source>
        <translation>Tempo (quarter notes per minute)</translation>
    </message>
    <message>
        <source>Размер</source>
        <translation>Time signature</translation>
    </message>
    <message>
        <source>Первая сильная доля, с</source>
        <translation>First downbeat, s</translation>
    </message>
    <message>
        <source>Квантовать...</source>
        <translation>Quantize...</translation>
    </message>
    <message>
        <source>Выровнять по сетке выделенные ноты или все ноты</source>
        <translation>Move the selected notes, or all notes, onto the grid</translation>
    </message>
    <message>
        <source>Вид</source>
        <translation>View</translation>
    </message>
    <message>
        <source>Такты и доли</source>
        <translation>Bars and beats</translation>
    </message>
    <message>
        <source>Показать линии тактов и долей</source>
        <translation>Show the bar and beat lines</translation>
    </message>
    <message>
        <source>Темп и размер...</source>
        <translation>Tempo and time signature...</translation>
    </message>
    <message>
        <source>Задать темп, размер и первую сильную долю</source>
        <translation>Set the tempo, the time signature and the first downbeat</translation>
    </message>
    <message>
        <source>Отстучать темп</source>
        <translation>Tap tempo</translation>
    </message>
    <message>
        <source>Во время проигрывания нажимайте на каждую долю, начиная с сильной</source>
        <translation>While playing, press on every beat, starting on a downbeat</translation>
    </message>
    <message>
        <source>Привязка</source>
        <translation>Snap</translation>
    </message>
    <message>
        <source>Привязывать перетаскиваемые ноты к сетке (Ctrl при перетаскивании отключает)</source>
        <translation>Snap dragged notes to the grid (Ctrl held while dragging turns it off)</translation>
    </message>
    <message>
        <source>Шаг сетки</source>
        <translation>Grid step</translation>
    </message>
    <message>
        <source>Редактировать ноты</source>
        <translation>Edit the notes</translation>
    </message>
    <message>
        <source>Стереть ноты</source>
        <translation>Erase the notes</translation>
    </message>
    <message>
        <source>Заглушить(Вернуть) ноты</source>
        <translation>Mute or unmute the notes</translation>
    </message>
    <message>
        <source>начало и конец (секунды по шкале времени редактора), номер MIDI, громкость, трек, канал, скорость нажатия MIDI</source>
        <translation>start and end (seconds on the editor&apos;s time line), MIDI key, volume, track, channel, MIDI velocity</translation>
    </message>
    <message>
        <source>MIDI-файлы (*.mid)</source>
        <translation>MIDI files (*.mid)</translation>
    </message>
    <message>
        <source>Имя &lt;%1&gt; - имя файла другого вида.
Нотный редактор сохраняет свой файл (.wne), MIDI-файл (.mid) и ноты MusicXML (.musicxml, .mxl).</source>
        <translation>“%1” is the name of another kind of file.
The note editor saves its own file (.wne), a MIDI file (.mid) and MusicXML sheet music (.musicxml, .mxl).</translation>
    </message>
    <message>
        <source>%1: темп %2 и размер %3/%4 взяты из настроек, а не из музыки. Задайте их здесь или отстучите темп клавишей T во время проигрывания.</source>
        <translation>%1: the tempo %2 and the time signature %3/%4 come from the settings, not from the music. Set them here, or tap the tempo with the T key while playing.</translation>
    </message>
</context>
<context>
    <name>noteeditor/undo</name>
    <message>
        <source>Отменить</source>
        <translation>Undo</translation>
    </message>
</context>
<context>
    <name>notes</name>
    <message>
        <source>C</source>
        <translation>C</translation>
    </message>
    <message>
        <source>C#</source>
        <translation>C#</translation>
    </message>
    <message>
        <source>D</source>
        <translation>D</translation>
    </message>
    <message>
        <source>D#</source>
        <translation>D#</translation>
    </message>
    <message>
        <source>E</source>
        <translation>E</translation>
    </message>
    <message>
        <source>F</source>
        <translation>F</translation>
    </message>
    <message>
        <source>F#</source>
        <translation>F#</translation>
    </message>
    <message>
        <source>G</source>
        <translation>G</translation>
    </message>
    <message>
        <source>G#</source>
        <translation>G#</translation>
    </message>
    <message>
        <source>A</source>
        <translation>A</translation>
    </message>
    <message>
        <source>B</source>
        <translation>A#</translation>
    </message>
    <message>
        <source>H</source>
        <translation>B</translation>
    </message>
    <message>
        <source>A#</source>
        <translation>A#</translation>
    </message>
</context>
<context>
    <name>recognition</name>
    <message>
        <source>Вызван неизвестный метод обработки</source>
        <translation>An unknown processing method was called</translation>
    </message>
    <message>
        <source>Нет файла модели нейросети: %1. Запустите ./run.sh или scripts/deps.sh при доступе к сети</source>
        <translation>The neural network&apos;s model file is missing: %1. Run ./run.sh or scripts/deps.sh with network access</translation>
    </message>
    <message>
        <source>Файл модели нейросети повреждён или не тот: %1 (%2)</source>
        <translation>The neural network&apos;s model file is damaged or not the right one: %1 (%2)</translation>
    </message>
    <message>
        <source>Установлен неизвестный метод поиска нот</source>
        <translation>An unknown note search method is set</translation>
    </message>
    <message>
        <source>Недопустимая полоса или расстройка резонаторов</source>
        <translation>Invalid resonator bandwidth or detuning</translation>
    </message>
    <message>
        <source>Недопустимые параметры банка резонаторов</source>
        <translation>Invalid resonator bank parameters</translation>
    </message>
    <message>
        <source>Блоки резонаторов начинаются не с начала блока</source>
        <translation>The resonator blocks do not start at a block&apos;s start</translation>
    </message>
    <message>
        <source>Кадр детектора не из целых блоков</source>
        <translation>The detector frame is not made of whole blocks</translation>
    </message>
    <message>
        <source>Ошибка отведения памяти</source>
        <translation>Memory allocation error</translation>
    </message>
    <message>
        <source>Фрагмент аудио, выделенный для распознавания, слишком мал</source>
        <translation>The audio fragment selected for recognition is too small</translation>
    </message>
    <message>
        <source>Неизвестная ошибка при обработке GS</source>
        <translation>Unknown error while processing GS</translation>
    </message>
    <message>
        <source>Неизвестный тип результирующих данных</source>
        <translation>Unknown type of result data</translation>
    </message>
    <message>
        <source>Неизвестный тип исходных данных</source>
        <translation>Unknown type of source data</translation>
    </message>
    <message>
        <source>Файл для чтения отсутствует</source>
        <translation>The file to read is missing</translation>
    </message>
    <message>
        <source>MIDI-файл для чтения отсутствует</source>
        <translation>The MIDI file to read is missing</translation>
    </message>
    <message>
        <source>Не удается прочесть файл аудио</source>
        <translation>Cannot read the audio file</translation>
    </message>
    <message>
        <source>Неизвестная ошибка</source>
        <translation>Unknown error</translation>
    </message>
    <message>
        <source>Обработка...</source>
        <translation>Processing...</translation>
    </message>
    <message>
        <source>GS Ошибка окна</source>
        <translation>GS window error</translation>
    </message>
    <message>
        <source>Ошибка окна MIDI</source>
        <translation>MIDI window error</translation>
    </message>
    <message>
        <source>Нет памяти.</source>
        <translation>Out of memory.</translation>
    </message>
    <message>
        <source>Нет файла модели нейросети: %1. Установите программу заново вместе с моделью нейросети</source>
        <translation>The neural network&apos;s model file is missing: %1. Reinstall the program with its neural network model</translation>
    </message>
    <message>
        <source>Запустите scripts/deps.sh при доступе к сети, чтобы получить модель заново, и соберите программу.</source>
        <translation>Run scripts/deps.sh with network access to fetch the model again, then build the program.</translation>
    </message>
    <message>
        <source>Установите программу заново вместе с моделью нейросети.</source>
        <translation>Reinstall the program with its neural network model.</translation>
    </message>
    <message>
        <source>это папка, а не файл</source>
        <translation>it is a folder, not a file</translation>
    </message>
    <message>
        <source>это не обычный файл, а канал, сокет или устройство</source>
        <translation>it is not a regular file but a pipe, a socket or a device</translation>
    </message>
    <message>
        <source>файл не читается: %1</source>
        <translation>the file cannot be read: %1</translation>
    </message>
    <message>
        <source>в файле %1 байт, а файл модели бывает не больше %2 байт</source>
        <translation>the file has %1 bytes, where a model file has at most %2 bytes</translation>
    </message>
    <message>
        <source>его контрольная сумма SHA-256 %1, а у basic-pitch 1.0.1 она %2</source>
        <translation>its SHA-256 checksum is %1, where basic-pitch 1.0.1&apos;s is %2</translation>
    </message>
    <message>
        <source>это не JSON</source>
        <translation>not JSON</translation>
    </message>
    <message>
        <source>вложенность JSON глубже %1 уровней</source>
        <translation>JSON nested deeper than %1 levels</translation>
    </message>
    <message>
        <source>неожиданное строение: %1</source>
        <translation>unexpected structure: %1</translation>
    </message>
    <message>
        <source>это не граф basic-pitch 1.0.1 (граф %1)</source>
        <translation>not the graph of basic-pitch 1.0.1 (graph %1)</translation>
    </message>
    <message>
        <source>вес %1 квантован, а квантованные веса не читаются</source>
        <translation>weight %1: quantised weights are not read</translation>
    </message>
    <message>
        <source>вес %1 типа %2</source>
        <translation>weight %1: dtype %2</translation>
    </message>
    <message>
        <source>вес %1 неожиданной формы</source>
        <translation>weight %1: unexpected shape</translation>
    </message>
    <message>
        <source>вес %1 назван дважды</source>
        <translation>weight %1 named twice</translation>
    </message>
    <message>
        <source>нет веса %1</source>
        <translation>no weight %1</translation>
    </message>
    <message>
        <source>веса занимают %1 байт, а в файле %2</source>
        <translation>the weights take %1 bytes, the file has %2</translation>
    </message>
    <message>
        <source>в весе %1 есть бесконечное или нечисловое значение</source>
        <translation>weight %1: a value that is not finite</translation>
    </message>
    <message>
        <source>после JSON в файле лишние байты (%1)</source>
        <translation>bytes after the JSON in the file (%1)</translation>
    </message>
</context>
<context>
    <name>registry</name>
    <message>
        <source>Файл настроек &lt;%1&gt; не является обычным файлом: настройки не прочитаны.</source>
        <translation>The settings file “%1” is not a regular file: the settings were not read.</translation>
    </message>
    <message>
        <source>Файл настроек &lt;%1&gt; занимает %2 байт, больше, чем бывает у настроек (%3 байт): настройки не прочитаны.</source>
        <translation>The settings file “%1” takes %2 bytes, more than settings ever take (%3 bytes): the settings were not read.</translation>
    </message>
</context>
<context>
    <name>rz-beats</name>
    <message>
        <source>Доли не найдены</source>
        <translation>No beat found</translation>
    </message>
    <message>
        <source>Использование: rz-beats ВХОД [--notes НОТЫ.mid | --beat-notes ФАЙЛ]
  Находит доли записи (любой аудио-файл, который открывает программа) и печатает каждую: время в
  секундах, номер такта и доли в такте; темп, размер и время работы выводятся в стандартный поток
  ошибок. --notes: ноты этого MIDI-файла идут в поиск долей как найденные распознаванием
  --beat-notes: ноты, по которым искало доли распознавание (файл rz-transcribe --beat-notes)</source>
        <translation>Usage: rz-beats IN [--notes NOTES.mid | --beat-notes FILE]
  Finds the beats of a recording (any audio file the program opens) and prints each: the time in
  seconds, the bar and the beat in the bar; the tempo, the time signature and the time taken go to the
  standard error stream. --notes: the notes of this MIDI file go into the beat search as the notes a recognition found
  --beat-notes: the notes a recognition searched the beats with (a file of rz-transcribe --beat-notes)</translation>
    </message>
    <message>
        <source>это не ноты поиска долей (начало, конец, номер MIDI, сила в строке)</source>
        <translation>these are not the notes of a beat search (start, end, MIDI key, strength a line)</translation>
    </message>
    <message>
        <source>Ошибка чтения MIDI-файла</source>
        <translation>Error reading the MIDI file</translation>
    </message>
    <message>
        <source>в файле нет звука</source>
        <translation>the file holds no sound</translation>
    </message>
</context>
<context>
    <name>rz-cda</name>
    <message>
        <source>Попытка открыть CD-дисковод не удалась.</source>
        <translation>Could not open the CD drive.</translation>
    </message>
    <message>
        <source>Использование: rz-cda ПАПКА
Записывает в ПАПКУ файл TrackNN.cda для каждой звуковой дорожки диска в первом CD-дисководе.</source>
        <translation>Usage: rz-cda FOLDER
Writes a file TrackNN.cda into FOLDER for every audio track of the disc in the first CD drive.</translation>
    </message>
</context>
<context>
    <name>rz-decode</name>
    <message>
        <source>Расширение «.%1» выходного файла ничего не выбирает: rz-decode пишет только файлы WAV (.wav).</source>
        <translation>The output file's extension “.%1” chooses nothing: rz-decode writes WAV files (.wav) only.</translation>
    </message>
    <message>
        <source>Использование: rz-decode ВХОД ВЫХОД.wav [--rate ЧАСТОТА] [--channels КАНАЛЫ] [--bits БИТ]
Переводит аудио-файл ВХОД в файл PCM WAV (по умолчанию с частотой дискретизации и каналами файла ВХОД, 16 бит).</source>
        <translation>Usage: rz-decode IN OUT.wav [--rate RATE] [--channels CHANNELS] [--bits BITS]
Converts the audio file IN into a PCM WAV file (by default at the sample rate and with the channels of IN, 16 bits).</translation>
    </message>
    <message>
        <source>Выходной файл совпадает с входным.</source>
        <translation>The output file is the input file.</translation>
    </message>
    <message>
        <source>Некорректное число бит на отсчет.</source>
        <translation>Invalid number of bits per sample.</translation>
    </message>
    <message>
        <source>Допустимые значения: 8 и 16.</source>
        <translation>Allowed values: 8 and 16.</translation>
    </message>
</context>
<context>
    <name>rz-gif</name>
    <message>
        <source>Использование: rz-gif ВХОД ВЫХОД.png [--frame N]
Записывает кадры GIF-файла ВХОД в файлы PNG (один кадр или кадр N, считая от 0, в ВЫХОД.png, несколько в ВЫХОД-0.png, ВЫХОД-1.png, ...).</source>
        <translation>Usage: rz-gif IN OUT.png [--frame N]
Writes the frames of the GIF file IN as PNG files (a single frame, or frame N counted from 0, into OUT.png; several into OUT-0.png, OUT-1.png, ...).</translation>
    </message>
    <message>
        <source>%1: в файле нет кадров</source>
        <translation>%1: the file has no frames</translation>
    </message>
    <message>
        <source>%1: нет кадра %2 (кадров в файле: %3)</source>
        <translation>%1: there is no frame %2 (the file has %3 frames)</translation>
    </message>
    <message>
        <source>%1: кадр %2: %3</source>
        <translation>%1: frame %2: %3</translation>
    </message>
    <message>
        <source>%1: кадр %2: данные испорчены</source>
        <translation>%1: frame %2: the data is damaged</translation>
    </message>
    <message>
        <source>%1: файл кончается раньше, чем его данные GIF</source>
        <translation>%1: the file ends before its GIF data does</translation>
    </message>
    <message>
        <source>Выходной файл совпадает с входным.</source>
        <translation>The output file is the input file.</translation>
    </message>
    <message>
        <source>Кадров в файле %1, и они пишутся в отдельные файлы рядом с этим именем, а это не обычный файл: выберите один кадр ключом --frame N.</source>
        <translation>The file has %1 frames, and they are written to separate files beside this name, which is not a regular file: choose one frame with --frame N.</translation>
    </message>
</context>
<context>
    <name>rz-live</name>
    <message>
        <source>Использование: rz-live ВХОД.wav ВЫХОД.mid [--method N] [--delay S] [--sent ФАЙЛ]
  ВХОД играется источником «Virtual WAV Source» в реальном времени в модуль распознавания
  в реальном времени; запись сохраняется в ВЫХОД.mid, каждая нота выводится с её началом и
  временем, когда ушло её включение (в секундах от начала ввода)
  --method N  алгоритм: 1 Полифонический - Сенсоры, 2 Одноголосье - Корреляторы,
              3 Одноголосье - Сенсоры, 4 Детектирование ударов, 5 Нейросеть (по умолчанию)
  --delay S   задержка нейросети в секундах, от 0.25 до 1.5 (по умолчанию 1)
  --sent ФАЙЛ каждое сообщение, ушедшее на выход MIDI, записывается в ФАЙЛ строкой: его время
              в секундах от начала ввода и само сообщение шестнадцатеричным числом</source>
        <translation>Usage: rz-live IN.wav OUT.mid [--method N] [--delay S] [--sent FILE]
  IN is played by the "Virtual WAV Source" at real-time pace into the real-time recognition;
  the recording is saved to OUT.mid, and every note is printed with its onset and the time
  its note-on went out (in seconds from the start of the input)
  --method N  algorithm: 1 Polyphonic - Sensors, 2 Monophonic - Correlators,
              3 Monophonic - Sensors, 4 Beat detection, 5 Network (the default)
  --delay S   the network's delay in seconds, 0.25 to 1.5 (1 by default)
  --sent FILE every message that went out on the MIDI output is written to FILE, a line each:
              its time in seconds from the start of the input and the message in hexadecimal</translation>
    </message>
    <message>
        <source>Нейросеть отстаёт от ввода на %1 с</source>
        <translation>The network is %1 s behind the input</translation>
    </message>
    <message>
        <source>Нейросеть догнала ввод</source>
        <translation>The network has caught up with the input</translation>
    </message>
    <message>
        <source>rz-live играет файлы WAV с отсчётами PCM; другой звуковой файл переводит в такой rz-decode (rz-decode ВХОД ВЫХОД.wav).</source>
        <translation>rz-live plays WAV files of PCM samples; rz-decode converts any other audio file into one (rz-decode IN OUT.wav).</translation>
    </message>
    <message>
        <source>  начало  включение  задержка  нота</source>
        <translation>  onset   note-on    delay    key</translation>
    </message>
    <message>
        <source>Нот: %1 из %2 с ввода; задержка включения: медиана %3 с, у 95 процентов до %4 с, наибольшая %5 с; процессор: %6 одного ядра; наибольшее отставание %7 с; потеряно ввода %8 мс</source>
        <translation>%1 notes from %2 s of input; note-on delay: median %3 s, 95 per cent within %4 s, longest %5 s; processor: %6 of one core; longest lag %7 s; input lost %8 ms</translation>
    </message>
</context>
<context>
    <name>rz-midi</name>
    <message>
        <source>Расширение «.%1» выходного файла ничего не выбирает: rz-midi пишет MIDI-файл (.mid, .midi) и ноты MusicXML (.musicxml, .mxl).</source>
        <translation>The output file's extension “.%1” chooses nothing: rz-midi writes a MIDI file (.mid, .midi) and MusicXML sheet music (.musicxml, .mxl).</translation>
    </message>
    <message>
        <source>Тональности «%1» нет: например C, D, F#m, Bb, Ebm.</source>
        <translation>There is no key “%1”: for example C, D, F#m, Bb, Ebm.</translation>
    </message>
    <message>
        <source>Ошибка чтения MIDI-файла</source>
        <translation>Error reading the MIDI file</translation>
    </message>
    <message>
        <source>Не хватает памяти.</source>
        <translation>Out of memory.</translation>
    </message>
    <message>
        <source>Это не стандартный MIDI-файл.</source>
        <translation>This is not a Standard MIDI File.</translation>
    </message>
    <message>
        <source>Файл кончается раньше, чем его данные.</source>
        <translation>The file ends before its data does.</translation>
    </message>
    <message>
        <source>Использование: rz-midi ВХОД.mid ВЫХОД.mid [--key ТОНАЛЬНОСТЬ] [--quantize СЕТКА [--strength П] [--swing П] [--ends]]
Читает MIDI-файл так, как его открывает программа, и сохраняет его снова; ВЫХОД с расширением .musicxml или .mxl получает ноты в формате MusicXML, в тональности --key (например D, F#m, Bb, Ebm) или найденной по нотам.
--quantize СЕТКА  квантовать ноты по сетке темпа и размера файла: 1/1, 1/2, 1/4, 1/8, 1/16, 1/32, триоли с t на конце (1/8t)
--strength П  насколько сдвигать ноты к сетке, 0..100 % (по умолчанию 100)
--swing П  где лежит вторая линия каждой пары шагов сетки, 50..75 % (по умолчанию 50, ровно)
--ends  квантовать и концы нот (иначе нота сдвигается целиком и сохраняет длину)</source>
        <translation>Usage: rz-midi IN.mid OUT.mid [--key KEY] [--quantize GRID [--strength P] [--swing P] [--ends]]
Reads a MIDI file as the program opens it and saves it again; an OUT named .musicxml or .mxl gets the notes as MusicXML sheet music, in the key of --key (for example D, F#m, Bb, Ebm) or else the key found from the notes.
--quantize GRID  quantize the notes to a grid of the file&apos;s tempo and time signature: 1/1, 1/2, 1/4, 1/8, 1/16, 1/32, with a t after it for triplets (1/8t)
--strength P  how far the notes move towards the grid, 0 to 100 % (100 by default)
--swing P  where the second line of each pair of grid steps lies, 50 to 75 % (50 by default: straight)
--ends  quantize the ends of the notes too (otherwise a note moves whole and keeps its length)</translation>
    </message>
    <message>
        <source>Сетки «%1» нет: возьмите 1/1, 1/2, 1/4, 1/8, 1/16 или 1/32, для триолей с t на конце (1/8t).</source>
        <translation>There is no grid “%1”: use 1/1, 1/2, 1/4, 1/8, 1/16 or 1/32, with a t after it for triplets (1/8t).</translation>
    </message>
    <message>
        <source>Сила квантования «%1» должна лежать в диапазоне 0..100 %.</source>
        <translation>The quantize strength “%1” must lie within 0 to 100 %.</translation>
    </message>
    <message>
        <source>Свинг «%1» должен лежать в диапазоне 50..75 %.</source>
        <translation>The swing “%1” must lie within 50 to 75 %.</translation>
    </message>
    <message>
        <source>--strength, --swing и --ends задаются вместе с --quantize.</source>
        <translation>--strength, --swing and --ends are given together with --quantize.</translation>
    </message>
    <message>
        <source>Выходной файл совпадает с входным.</source>
        <translation>The output file is the input file.</translation>
    </message>
    <message>
        <source>Нот: %1, именованных треков: %2, темп %3, размер %4/%5, тональность %6, минор</source>
        <translation>%1 notes, %2 named tracks, tempo %3, time signature %4/%5, key %6, minor</translation>
    </message>
    <message>
        <source>Нот: %1, именованных треков: %2, темп %3, размер %4/%5, тональность %6, мажор</source>
        <translation>%1 notes, %2 named tracks, tempo %3, time signature %4/%5, key %6, major</translation>
    </message>
</context>
<context>
    <name>rz-play</name>
    <message>
        <source>Ошибка чтения MIDI-файла: %1</source>
        <translation>Error reading the MIDI file: %1</translation>
    </message>
    <message>
        <source>Ошибка проигрывания MIDI: %1</source>
        <translation>MIDI playback error: %1</translation>
    </message>
    <message>
        <source>Использование: rz-play [--device УСТРОЙСТВО] [--speed ПРОЦЕНТЫ] ФАЙЛ.mid | rz-play --list
Проигрывает MIDI-файл на устройстве вывода MIDI; --list перечисляет устройства.</source>
        <translation>Usage: rz-play [--device NAME] [--speed PERCENT] FILE.mid | rz-play --list
Plays a MIDI file on a MIDI output device; --list lists the devices.</translation>
    </message>
    <message>
        <source>Нот: %1, %2 мс</source>
        <translation>%1 notes, %2 ms</translation>
    </message>
</context>
<context>
    <name>rz-shot</name>
    <message>
        <source>Галерея элементов</source>
        <translation>Control gallery</translation>
    </message>
    <message>
        <source>Открыть</source>
        <translation>Open</translation>
    </message>
    <message>
        <source>Действие</source>
        <translation>Action</translation>
    </message>
    <message>
        <source>Надпись с тенью</source>
        <translation>Label with a shadow</translation>
    </message>
    <message>
        <source>Первая строка</source>
        <translation>First line</translation>
    </message>
    <message>
        <source>Вторая строка</source>
        <translation>Second line</translation>
    </message>
    <message>
        <source>Третья, самая длинная строка списка</source>
        <translation>Third, the longest line of the list</translation>
    </message>
    <message>
        <source>Отмечено</source>
        <translation>Checked</translation>
    </message>
    <message>
        <source>Не отмечено</source>
        <translation>Not checked</translation>
    </message>
    <message>
        <source>Неопределённо</source>
        <translation>Indeterminate</translation>
    </message>
    <message>
        <source>Недоступно</source>
        <translation>Disabled</translation>
    </message>
    <message>
        <source>Справа налево</source>
        <translation>Right to left</translation>
    </message>
    <message>
        <source>Бегущие строки</source>
        <translation>Running lines</translation>
    </message>
    <message>
        <source>панели</source>
        <translation>of the panel</translation>
    </message>
    <message>
        <source>/home/user/Мои записи/песня.wav</source>
        <translation>/home/user/My recordings/song.wav</translation>
    </message>
    <message>
        <source>/home/user/Мои записи</source>
        <translation>/home/user/My recordings</translation>
    </message>
    <message>
        <source>Дубль 1.wav</source>
        <translation>Take 1.wav</translation>
    </message>
    <message>
        <source>Дубль 2.wav</source>
        <translation>Take 2.wav</translation>
    </message>
    <message>
        <source>Сохранённые дубли</source>
        <translation>Saved takes</translation>
    </message>
    <message>
        <source>Распознавание</source>
        <translation>Recognition</translation>
    </message>
    <message>
        <source>/home/user/Музыка/Записи концертов/Запись с концерта, вторая часть.wav</source>
        <translation>/home/user/Music/Concert recordings/Concert recording, part two.wav</translation>
    </message>
    <message>
        <source>Новый</source>
        <translation>New</translation>
    </message>
</context>
<context>
    <name>rz-transcribe</name>
    <message>
        <source>Расширение «.%1» выходного файла ничего не выбирает: rz-transcribe пишет MIDI-файл (.mid, .midi), ноты MusicXML (.musicxml, .mxl) и файл нотного редактора (.wne).</source>
        <translation>The output file's extension “.%1” chooses nothing: rz-transcribe writes a MIDI file (.mid, .midi), MusicXML sheet music (.musicxml, .mxl) and the note editor's file (.wne).</translation>
    </message>
    <message>
        <source>Распознавание не дало MIDI-документа</source>
        <translation>The recognition gave no MIDI document</translation>
    </message>
    <message>
        <source>Выходной файл совпадает с входным или с другим выходным.</source>
        <translation>An output file is the input file or the other output file.</translation>
    </message>
    <message>
        <source>Нот: %1 из %2 с звука, за %3 с (%4x реального времени)</source>
        <translation>%1 notes from %2 s of audio in %3 s (%4x real time)</translation>
    </message>
    <message>
        <source>Доли не найдены</source>
        <translation>No beat found</translation>
    </message>
    <message>
        <source>анализ, как --method</source>
        <translation>analysis, as --method</translation>
    </message>
    <message>
        <source>шаг анализа, мс</source>
        <translation>analysis step, ms</translation>
    </message>
    <message>
        <source>сдвиг басов во времени, БПФ</source>
        <translation>bass time shift, FFT</translation>
    </message>
    <message>
        <source>сдвиг басов во времени, Сенсоры</source>
        <translation>bass time shift, Resonators</translation>
    </message>
    <message>
        <source>сдвиг басов во времени, Улучшенные Сенсоры</source>
        <translation>bass time shift, Improved resonators</translation>
    </message>
    <message>
        <source>автоподстройка, Улучшенные Сенсоры: 1 вкл., 0 выкл.</source>
        <translation>tuning detection, Improved resonators: 1 on, 0 off</translation>
    </message>
    <message>
        <source>фильтр гармоник, Улучшенные Сенсоры: 1 вкл., 0 выкл.</source>
        <translation>harmonic filter, Improved resonators: 1 on, 0 off</translation>
    </message>
    <message>
        <source>одноголосье, Улучшенные Сенсоры: 1 вкл., 0 выкл.</source>
        <translation>one voice, Improved resonators: 1 on, 0 off</translation>
    </message>
    <message>
        <source>сдвиг басов во времени, Корреляторы</source>
        <translation>bass time shift, Correlators</translation>
    </message>
    <message>
        <source>автоподстройка, Корреляторы: 1 вкл., 0 выкл.</source>
        <translation>tuning detection, Correlators: 1 on, 0 off</translation>
    </message>
    <message>
        <source>поиск нот, как --search</source>
        <translation>note search, as --search</translation>
    </message>
    <message>
        <source>кратчайшая нота, мс</source>
        <translation>shortest note, ms</translation>
    </message>
    <message>
        <source>1: все ноты на треке 1, канале 1 (как --single-track)</source>
        <translation>1: every note on track 1, channel 1 (as --single-track)</translation>
    </message>
    <message>
        <source>инструмент MIDI (номер General MIDI от 0)</source>
        <translation>MIDI instrument (General MIDI number from 0)</translation>
    </message>
    <message>
        <source>полифония Локального поиска</source>
        <translation>polyphony of the Local search</translation>
    </message>
    <message>
        <source>полифония Пикового поиска</source>
        <translation>polyphony of the Peak search</translation>
    </message>
    <message>
        <source>темп MIDI-файла, четвертей в минуту (когда такт не ищется)</source>
        <translation>the MIDI file&apos;s tempo, quarter notes per minute (when the beat is not found)</translation>
    </message>
    <message>
        <source>размер MIDI-файла: долей в такте</source>
        <translation>the MIDI file&apos;s time signature: beats in a bar</translation>
    </message>
    <message>
        <source>размер MIDI-файла: доля как степень двойки (2 - четверть)</source>
        <translation>the MIDI file&apos;s time signature: the beat as a power of two (2: a quarter)</translation>
    </message>
    <message>
        <source>тональность MIDI-файла: диезы (+) или бемоли (-), как --key</source>
        <translation>the MIDI file&apos;s key: sharps (+) or flats (-), as --key</translation>
    </message>
    <message>
        <source>1 минор, 0 мажор</source>
        <translation>1 minor, 0 major</translation>
    </message>
    <message>
        <source>порог начала ноты нейросети, сотые</source>
        <translation>the neural network&apos;s onset threshold, hundredths</translation>
    </message>
    <message>
        <source>порог звучания ноты нейросети, сотые</source>
        <translation>the neural network&apos;s frame threshold, hundredths</translation>
    </message>
    <message>
        <source>кратчайшая нота нейросети, кадры по 256 отсчетов</source>
        <translation>the neural network&apos;s shortest note, frames of 256 samples</translation>
    </message>
    <message>
        <source>ноты нейросети: 0 улучшенные, 1 как их делает basic-pitch</source>
        <translation>the neural network&apos;s notes: 0 refined, 1 as basic-pitch makes them</translation>
    </message>
    <message>
        <source>изгибы высоты нейросети: 1 вкл., 0 выкл.</source>
        <translation>the neural network&apos;s pitch bends: 1 on, 0 off</translation>
    </message>
    <message>
        <source>такт и темп для нейросети: 1 искать, 0 нет</source>
        <translation>beat and tempo for the neural network: 1 find them, 0 not</translation>
    </message>
    <message>
        <source>такт и темп для остальных методов: 1 искать, 0 нет</source>
        <translation>beat and tempo for the other methods: 1 find them, 0 not</translation>
    </message>
    <message>
        <source>Это MIDI-файл: его ноты, и в формате MusicXML, пишет rz-midi (rz-midi ВХОД.mid ВЫХОД.musicxml).</source>
        <translation>This is a MIDI file: rz-midi writes its notes, as MusicXML too (rz-midi IN.mid OUT.musicxml).</translation>
    </message>
    <message>
        <source>Ноты MusicXML без --method делает нейросеть; другой анализ выбирает --method 1..5.</source>
        <translation>Without --method the neural network makes the MusicXML sheet music; --method 1..5 chooses another analysis.</translation>
    </message>
    <message>
        <source>Использование: rz-transcribe ВХОД ВЫХОД.mid [--method N] [--search N] [--set ИМЯ=ЗНАЧЕНИЕ]... [--single-track] [--key ТОНАЛЬНОСТЬ] [--quantize СЕТКА [--strength П] [--swing П] [--ends]] [--gs ВЫХОД.gs] [--beats ФАЙЛ] [--beat-notes ФАЙЛ] [--list]
  ВХОД: аудио-файл или файл .gs, анализ которого распознать
  ВЫХОД: MIDI-файл, или ноты в формате MusicXML, если его расширение .musicxml или .mxl,
         или файл нотного редактора, если .wne
  --method N  анализ: 1 БПФ, 2 Сенсоры, 3 Улучшенные Сенсоры (по умолчанию), 4 нет, 5 Корреляторы,
              6 Нейросеть (basic-pitch; её модель получает scripts/deps.sh)
              (ноты MusicXML из аудио без --method - 6, как «Ноты и партитура» в окнах)
  --search N  поиск нот: 1 Локальный, 2 Пиковый (по умолчанию)
  --set ИМЯ=ЗНАЧЕНИЕ  параметр распознавания по имени, например --set apAdvSensBass=55; можно
              указать несколько раз (параметры, их диапазоны и значения по умолчанию - ниже)
  --single-track  все ноты на одном треке и канале (--set apSingleTrack=1): одна партия в нотах
  --key ТОНАЛЬНОСТЬ  тональность MIDI-файла и нот, например D, F#m, Bb, Ebm (иначе ноты -
              в тональности, найденной по нотам)
  --quantize СЕТКА  квантовать ноты по сетке найденного такта и темпа: 1/1, 1/2, 1/4, 1/8, 1/16,
              1/32, для триолей с t на конце (1/8t)
  --strength П  на сколько процентов сдвигать к линии сетки, 0..100 (по умолчанию 100)
  --swing П  где лежит вторая линия каждой пары шагов сетки, 50..75 % (по умолчанию 50, ровно)
  --ends      квантовать и концы нот (иначе нота сдвигается целиком и сохраняет длину)
  --gs ФАЙЛ   сохранить также анализ GS
  --beats ФАЙЛ  записать доли: время в секундах, номер такта и доли в такте, доля на строке
  --beat-notes ФАЙЛ  записать ноты, по которым искались доли, как их держал анализ: начало и
              конец в секундах, номер MIDI, сила, нота на строке (rz-beats --beat-notes их читает)
  --list      вывести каждую ноту: начало и конец в секундах, номер MIDI, громкость, трек, канал
Параметры --set (диапазон, по умолчанию):</source>
        <translation>Usage: rz-transcribe IN OUT.mid [--method N] [--search N] [--set NAME=VALUE]... [--single-track] [--key KEY] [--quantize GRID [--strength P] [--swing P] [--ends]] [--gs OUT.gs] [--beats FILE] [--beat-notes FILE] [--list]
  IN: an audio file, or a .gs file whose analysis to recognize
  OUT: a MIDI file, or the notes as MusicXML sheet music when it is named .musicxml or .mxl,
       or a note editor file when .wne
  --method N  analysis: 1 FFT, 2 Resonators, 3 Improved resonators (default), 4 none, 5 Correlators,
              6 Neural network (basic-pitch; scripts/deps.sh fetches its model)
              (MusicXML sheet music from audio without --method: 6, as “Notes and score” in the windows)
  --search N  note search: 1 Local, 2 Peak (default)
  --set NAME=VALUE  a recognition setting by its name, e.g. --set apAdvSensBass=55; may be given
              more than once (the settings, their ranges and defaults are listed below)
  --single-track  every note on one track and channel (--set apSingleTrack=1): one part in the score
  --key KEY   the key of the MIDI file and of the sheet music, e.g. D, F#m, Bb, Ebm (else the sheet
              music is in the key found from the notes)
  --quantize GRID  quantize the notes to a grid of the beat and tempo found: 1/1, 1/2, 1/4, 1/8,
              1/16, 1/32, with a t after it for triplets (1/8t)
  --strength P  how far towards the grid line to move, 0..100 percent (default 100)
  --swing P   where the second line of each pair of grid steps lies, 50..75 % (default 50, straight)
  --ends      quantize the notes&apos; ends too (else a note moves whole and keeps its duration)
  --gs FILE   also save the GS analysis
  --beats FILE  write the beats: the time in seconds, the bar and the beat in the bar, a beat a line
  --beat-notes FILE  write the notes the beats were searched with, as the analysis held them: start
              and end in seconds, MIDI key, strength, a note a line (rz-beats --beat-notes reads them)
  --list      print every note: start and end in seconds, MIDI key, volume, track, channel
The settings of --set (range, default):</translation>
    </message>
    <message>
        <source>Тональности «%1» нет: например C, D, F#m, Bb, Ebm.</source>
        <translation>There is no key “%1”: for example C, D, F#m, Bb, Ebm.</translation>
    </message>
    <message>
        <source>Параметра «%1» нет: --help перечисляет все параметры --set.</source>
        <translation>There is no setting “%1”: --help lists every setting --set takes.</translation>
    </message>
    <message>
        <source>--set ожидает ИМЯ=ЧИСЛО, например apAdvSensBass=55, а не «%1».</source>
        <translation>--set takes NAME=NUMBER, such as apAdvSensBass=55, not “%1”.</translation>
    </message>
    <message>
        <source>Доли не найдены: в записи нет устойчивой доли. Темп %1 и размер %2/%3 взяты из настроек, а не из музыки; задайте их в редакторе нот (Вид &gt; «Темп и размер...» или «Отстучать темп»).</source>
        <translation>No beat found: the recording has no steady beat. The tempo %1 and the time signature %2/%3 are the settings&apos;, not the music&apos;s; set them in the note editor (View &gt; “Tempo and time signature...” or “Tap tempo”).</translation>
    </message>
</context>
</TS>
