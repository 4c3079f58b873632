<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>zemra_sim</name>
    <message>
        <source>no real-time scheduling for --pace (%1); load may stretch the line&apos;s timing</source>
        <translation>нет планирования реального времени для --pace (%1); под нагрузкой тайминг линии может растянуться</translation>
    </message>
    <message>
        <source>Try &apos;zemra-sim --help&apos;.
</source>
        <translation>Справка: «zemra-sim --help».
</translation>
    </message>
    <message>
        <source>%1: the line was closed</source>
        <translation>%1: линия закрыта</translation>
    </message>
    <message>
        <source>a 32-bit value</source>
        <translation>32-битное значение</translation>
    </message>
    <message>
        <source>1 to 247</source>
        <translation>от 1 до 247</translation>
    </message>
    <message>
        <source>50 to 4000000</source>
        <translation>от 50 до 4000000</translation>
    </message>
    <message>
        <source>none, even or odd</source>
        <translation>none, even или odd</translation>
    </message>
    <message>
        <source>1 or 2</source>
        <translation>1 или 2</translation>
    </message>
    <message>
        <source>A or B, also А or Б</source>
        <translation>A или B, можно А или Б</translation>
    </message>
    <message>
        <source>counts per second</source>
        <translation>отсчётов в секунду</translation>
    </message>
    <message>
        <source>1 to 32</source>
        <translation>от 1 до 32</translation>
    </message>
    <message>
        <source>0 to 4294967295 counts</source>
        <translation>от 0 до 4294967295 отсчётов</translation>
    </message>
    <message>
        <source>0 to 60000 ms</source>
        <translation>от 0 до 60000 мс</translation>
    </message>
    <message>
        <source>1 to 255 ms</source>
        <translation>от 1 до 255 мс</translation>
    </message>
    <message>
        <source>1 to 255</source>
        <translation>от 1 до 255</translation>
    </message>
    <message>
        <source>1 to 4096</source>
        <translation>от 1 до 4096</translation>
    </message>
    <message>
        <source>1 to 65536</source>
        <translation>от 1 до 65536</translation>
    </message>
    <message>
        <source>a number</source>
        <translation>число</translation>
    </message>
    <message>
        <source>option &apos;%1&apos; requires an argument</source>
        <translation>параметру «%1» нужно значение</translation>
    </message>
    <message>
        <source>option requires an argument -- &apos;%1&apos;</source>
        <translation>параметру нужно значение -- «%1»</translation>
    </message>
    <message>
        <source>option &apos;%1&apos; is ambiguous; possibilities: %2</source>
        <translation>параметр «%1» неоднозначен; возможны: %2</translation>
    </message>
    <message>
        <source>unrecognized option &apos;%1&apos;</source>
        <translation>неизвестный параметр «%1»</translation>
    </message>
    <message>
        <source>option &apos;%1&apos; doesn&apos;t allow an argument</source>
        <translation>параметр «%1» не принимает значения</translation>
    </message>
    <message>
        <source>invalid option -- &apos;%1&apos;</source>
        <translation>неверный параметр -- «%1»</translation>
    </message>
    <message>
        <source>bad value for %1: &apos;%2&apos; (%3)</source>
        <translation>неверное значение %1: «%2» (%3)</translation>
    </message>
    <message>
        <source>more than one port given: %1 and %2</source>
        <translation>указано больше одного порта: %1 и %2</translation>
    </message>
    <message>
        <source>--bits is the sensor width of model B (ЗЕМРА-Б)</source>
        <translation>--bits — разрядность датчика модели B (ЗЕМРА-Б)</translation>
    </message>
    <message>
        <source>--fixed and a --speed other than 0 contradict each other</source>
        <translation>--fixed и ненулевая --speed противоречат друг другу</translation>
    </message>
    <message>
        <source>Plays one ZEMRA position-sensor interface device as a Modbus RTU slave on the serial
device PORT (a real port or a pseudo-terminal), 8 data bits, no flow control.

</source>
        <translation>Изображает одно устройство сопряжения с датчиком положения ЗЕМРА как ведомый Modbus RTU
на последовательном устройстве ПОРТ (настоящий порт или псевдотерминал), 8 бит данных,
без управления потоком.

</translation>
    </message>
    <message>
        <source>A value follows its option as -a 5, -a5, --address 5 or --address=5; a long option may be
shortened while it stays unambiguous. &quot;--&quot; ends the options (for a PORT beginning with -).

</source>
        <translation>Значение следует за параметром: -a 5, -a5, --address 5 или --address=5; длинный параметр
можно сокращать, пока он однозначен. «--» завершает параметры (для ПОРТА, начинающегося с -).

</translation>
    </message>
    <message>
        <source>  -h, --help           print this text and exit
      --version        print the version and exit

</source>
        <translation>  -h, --help           показать эту справку и выйти
      --version        показать версию и выйти

</translation>
    </message>
    <message>
        <source>Sensor:
  --speed C            counts per second, negative or 0 allowed (1000)
  --absolute V         absolute coordinate at start (0)
  --ref-every N        a reference mark at every multiple of N counts, 0 for none (10000)
  --ref-mark V         last reference mark before any capture (0)
  --relative V         report V as the relative coordinate instead of absolute - mark
  --bits N             ЗЕМРА-Б sensor width 1..32: the absolute coordinate wraps at 2^N (32)
  --fixed              no motion (speed 0); with --absolute/--relative/--ref-mark for tests
V is a signed 32-bit number or its bit pattern in hex (0xFFFFFFFE is -2).

</source>
        <translation>Датчик:
  --speed C            отсчётов в секунду, можно отрицательное или 0 (1000)
  --absolute V         абсолютная координата при запуске (0)
  --ref-every N        нуль-метка на каждом кратном N отсчётов, 0 — без меток (10000)
  --ref-mark V         последняя нуль-метка до всякого захвата (0)
  --relative V         выдавать V как относительную координату вместо абсолютной минус
                       метка
  --bits N             разрядность датчика ЗЕМРА-Б 1..32: абсолютная координата
                       переполняется на 2^N (32)
  --fixed              без движения (скорость 0); с --absolute/--relative/--ref-mark для
                       тестов
V — 32-битное число со знаком или его битовый образ в шестнадцатеричном виде
(0xFFFFFFFE — это -2).

</translation>
    </message>
    <message>
        <source>Registers:
  holding 0..5         absolute, relative, last reference mark: two registers each, each
                       register high byte first; ЗЕМРА-А low register first, ЗЕМРА-Б high first
  coil 0               reads 1 once the armed search has captured a reference mark
  fn 16 at 0, ЗЕМРА-А  1 register: speed code (high byte) and address (low byte),
                       or 2 zero registers: arm the reference-mark search
  fn 16 at 0, ЗЕМРА-Б  2 registers: speed code and address; sensor width
  speed codes          0..4 = 19200, 28800, 38400, 57600, 76800; 6 = 9600
A settings write is answered at the old address and speed, then the device moves to the
new ones. Other functions: exception 01; other addresses or quantities: exception 02; bad
values (speed code, address, width, a non-zero search write): exception 03. Broadcasts
(address 0) are neither answered nor carried out.

</source>
        <translation>Регистры:
  holding 0..5         абсолютная, относительная координаты, последняя нуль-метка: по два
                       регистра, в каждом регистре старший байт первым; у ЗЕМРА-А первым
                       младший регистр, у ЗЕМРА-Б старший
  coil 0               читается как 1, когда взведённый поиск захватил нуль-метку
  fn 16 at 0, ЗЕМРА-А  1 регистр: код скорости (старший байт) и адрес (младший байт),
                       или 2 нулевых регистра: взвести поиск нуль-метки
  fn 16 at 0, ЗЕМРА-Б  2 регистра: код скорости и адрес; разрядность датчика
  коды скорости        0..4 = 19200, 28800, 38400, 57600, 76800; 6 = 9600
На запись настроек устройство отвечает на прежних адресе и скорости, затем переходит на
новые. Другие функции: исключение 01; другие адреса или количества: исключение 02;
неверные значения (код скорости, адрес, разрядность, ненулевая запись поиска): исключение 03.
Широковещательные запросы (адрес 0) не получают ответа и не выполняются.

</translation>
    </message>
    <message>
        <source>%1 is not a terminal: give a serial port or a pseudo-terminal</source>
        <translation>%1 — не терминал: укажите последовательный порт или псевдотерминал</translation>
    </message>
    <message>
        <source>cannot set up the line: %1</source>
        <translation>не удаётся настроить линию: %1</translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation>не удаётся открыть %1: %2</translation>
    </message>
    <message>
        <source>cannot set %1 baud on %2: %3</source>
        <translation>не удаётся установить %1 бод на %2: %3</translation>
    </message>
    <message>
        <source>cannot set up the receiver</source>
        <translation>не удаётся настроить приёмник</translation>
    </message>
    <message>
        <source>cannot take address %1</source>
        <translation>не удаётся принять адрес %1</translation>
    </message>
    <message>
        <source>cannot set %1 baud: %2</source>
        <translation>не удаётся установить %1 бод: %2</translation>
    </message>
    <message>
        <source>a pseudo-terminal keeps no parity: the master&apos;s parity is not checked on --pty</source>
        <translation>псевдотерминал не хранит контроль чётности: чётность ведущего с --pty не проверяется</translation>
    </message>
    <message>
        <source>a path for the pseudo-terminal</source>
        <translation>путь для псевдотерминала</translation>
    </message>
    <message>
        <source>--pty makes the port: give either PORT or --pty PATH, not %1 as well</source>
        <translation>--pty создаёт порт сам: укажите либо ПОРТ, либо --pty ПУТЬ, но не ещё и %1</translation>
    </message>
    <message>
        <source>no serial port given (PORT, or --pty PATH to make one)</source>
        <translation>не указан последовательный порт (ПОРТ или --pty ПУТЬ, чтобы создать его)</translation>
    </message>
    <message>
        <source>the master&apos;s end %1: %2</source>
        <translation>конец ведущего %1: %2</translation>
    </message>
    <message>
        <source>a path for the listening end</source>
        <translation>путь для слушающего конца</translation>
    </message>
    <message>
        <source>10 to 10000 ms</source>
        <translation>от 10 до 10000 мс</translation>
    </message>
    <message>
        <source>--poll makes the simulator the bus&apos;s master: leave out PORT and --pty, and listen with --listen PATH</source>
        <translation>--poll делает симулятор ведущим шины: не указывайте ПОРТ и --pty, а слушайте через --listen ПУТЬ</translation>
    </message>
    <message>
        <source>--poll needs --listen PATH, where its exchanges can be heard</source>
        <translation>--poll требует --listen ПУТЬ, где слышен его обмен</translation>
    </message>
    <message>
        <source>--listen needs the simulator&apos;s own bus: --pty PATH or --poll MS</source>
        <translation>--listen требует собственной шины симулятора: --pty ПУТЬ или --poll МС</translation>
    </message>
    <message>
        <source>Usage: zemra-sim [options] PORT
  or:  zemra-sim [options] --pty PATH [--listen PATH]
  or:  zemra-sim [options] --poll MS --listen PATH

</source>
        <translation>Использование: zemra-sim [параметры] ПОРТ
  или: zemra-sim [параметры] --pty ПУТЬ [--listen ПУТЬ]
  или: zemra-sim [параметры] --poll МС --listen ПУТЬ

</translation>
    </message>
    <message>
        <source>0 to 255</source>
        <translation>от 0 до 255</translation>
    </message>
    <message>
        <source>Output (stdout, one line per event, flushed at once):
  ready port=P model=A|B address=N baud=N parity=none|even|odd stop-bits=N seed=S
                       the device listens (P: PORT, the --pty PATH, or with --poll the
                       --listen PATH)
  req n=N slave=S fn=HH [addr=A qty=Q] t=T -&gt; [fault KIND [k=v]... | ]RESULT
                       a request and what became of it. T: when its first byte arrived, in
                       seconds since start (to the microsecond). RESULT: answer abs=V rel=V ref=V
                       (fn 03), answer coil=0|1 (fn 01), answer arm (search armed), answer
                       settings (a settings line follows) or exception HH. KIND: no-answer,
                       burst bytes=N, exception code=HH, other-address slave=S, bad-crc,
                       garbage bytes=N, trailing byte=HH, split gap=MS or delay ms=MS
  settings address=N baud=N [bits=N]
                       the device now listens there
  ignored slave=S      a frame for another slave
  ignored broadcast fn=HH
                       a broadcast, neither answered nor carried out
  bad-frame REASON     a damaged or incomplete request, dropped
  stop signal=INT|TERM
                       the end, after SIGINT or SIGTERM
Errors go to stderr. Exit status: 0 after SIGINT/SIGTERM, 2 on bad options or a port that
cannot be opened, 1 when the line fails later.
</source>
        <translation>Вывод (stdout, одна строка на событие, сразу же; строки остаются английскими для сценариев):
  ready port=P model=A|B address=N baud=N parity=none|even|odd stop-bits=N seed=S
                       устройство слушает линию (P: ПОРТ, ПУТЬ из --pty или, с --poll,
                       ПУТЬ из --listen)
  req n=N slave=S fn=HH [addr=A qty=Q] t=T -&gt; [fault ВИД [k=v]... | ]РЕЗУЛЬТАТ
                       запрос и что с ним стало. T: когда пришёл его первый байт, в
                       секундах от запуска (до микросекунды). РЕЗУЛЬТАТ: answer abs=V rel=V
                       ref=V (fn 03), answer coil=0|1 (fn 01), answer arm (поиск взведён),
                       answer settings (далее строка settings) или exception HH. ВИД:
                       no-answer, burst bytes=N, exception code=HH, other-address slave=S,
                       bad-crc, garbage bytes=N, trailing byte=HH, split gap=МС или
                       delay ms=МС
  settings address=N baud=N [bits=N]
                       теперь устройство слушает там
  ignored slave=S      кадр для другого ведомого
  ignored broadcast fn=HH
                       широковещательный запрос, без ответа и не выполнен
  bad-frame ПРИЧИНА    повреждённый или неполный запрос, отброшен
  stop signal=INT|TERM
                       конец, после SIGINT или SIGTERM
Ошибки выводятся в stderr. Код завершения: 0 после SIGINT/SIGTERM, 2 при неверных
параметрах или если порт не открылся, 1 если линия отказала позже.
</translation>
    </message>
    <message>
        <source>N, N@K, N/M, P% or a rate 0.0 to 1.0</source>
        <translation>N, N@K, N/M, P% или доля от 0.0 до 1.0</translation>
    </message>
    <message>
        <source>Faults (WHEN: N = the first N requests, N@K = N requests from request K on,
N/M = the last N of every M requests (1/20: every 20th), P% or 0.P = each request with
that probability; options may repeat):
  --no-answer WHEN     no answer (the request is still carried out)
  --bad-crc WHEN       the CRC&apos;s last byte inverted
  --other-address WHEN
                       a valid answer from the next address (after 247: 1)
  --exception WHEN     exception answer instead, not carried out; --exception-code C (04)
  --split WHEN         answer in two writes; --split-gap MS between them (50)
  --delay WHEN         answer after --delay-ms MS (300)
  --garbage WHEN       random bytes before the answer, --garbage-bytes N of them (4)
  --trailing WHEN      one byte after the answer, as a transceiver releasing the line
                       leaves: --trailing-byte B (0x00)
  --burst WHEN         random bytes instead of the answer, --burst-bytes N of them (300)
  --seed S             seed for rates and random bytes (default: from the clock, printed)
Requests are numbered from 1 as they reach this device&apos;s address. Faults combine; no
answer and a burst replace the answer.

</source>
        <translation>Сбои (КОГДА: N = первые N запросов, N@K = N запросов начиная с запроса K,
N/M = последние N из каждых M запросов (1/20: каждый двадцатый), P% или 0.P = каждый
запрос с такой вероятностью; параметры можно повторять):
  --no-answer КОГДА    нет ответа (запрос всё же выполняется)
  --bad-crc КОГДА      последний байт CRC инвертирован
  --other-address КОГДА
                       верный ответ от следующего адреса (после 247: 1)
  --exception КОГДА    вместо ответа исключение, запрос не выполняется;
                       --exception-code C (04)
  --split КОГДА        ответ в две записи; между ними --split-gap МС (50)
  --delay КОГДА        ответ через --delay-ms МС (300)
  --garbage КОГДА      случайные байты перед ответом, --garbage-bytes N штук (4)
  --trailing КОГДА     один байт после ответа, какой оставляет приёмопередатчик,
                       отпуская линию: --trailing-byte B (0x00)
  --burst КОГДА        случайные байты вместо ответа, --burst-bytes N штук (300)
  --seed S             затравка для вероятностей и случайных байтов (по умолчанию от часов,
                       выводится)
Запросы нумеруются с 1 по мере прихода на адрес этого устройства. Сбои сочетаются;
отсутствие ответа и пачка случайных байтов заменяют ответ.

</translation>
    </message>
    <message>
        <source>Line:
  -a, --address N      device address, 1..247 (1)
  -b, --baud N         speed in baud (9600); 28800 and 76800 are set through termios2
  -p, --parity P       none, even or odd (none)
  -s, --stop-bits N    1 or 2 (2)
  -m, --model M        A or B, also А or Б (A): register order and settings of ЗЕМРА-А/Б
  --pty PATH           instead of PORT, make a pseudo-terminal for the master (zemra-cli,
                       mbpoll; the window through zemra-practice) to open as its serial port,
                       at PATH: a symbolic link that this simulator removes when it ends (no
                       root needed). As on a real line, every byte arrives garbled when the
                       master&apos;s speed or stop bits differ from the device&apos;s. Parity cannot
                       be practised there: a pseudo-terminal refuses it
  --listen PATH        with --pty or --poll, a listening end on that bus at PATH, as a
                       listener on RS-485 has: it hears the master&apos;s requests and the
                       device&apos;s answers, and what it sends reaches nobody (for zemra-cli
                       monitor). A link, removed at the end as --pty&apos;s is. Given again,
                       another end: one for each listener, as a terminal has one reader
  --poll MS            instead of PORT or --pty, the simulator&apos;s own master polls the device
                       for its coordinates every MS ms (10..10000), as a machine&apos;s CNC does;
                       needs --listen
  --pace               keep the line&apos;s timing, which a pseudo-terminal lacks: a request
                       counts as received only when its last byte would have arrived at the
                       baud rate and framing (start bit, 8 data bits, parity, stop bits), and
                       the answer goes out byte by byte at that rate
  --turnaround MS      the device starts its answer MS ms after the request&apos;s last byte (0)
  --adapter-latency MS
                       the master&apos;s end is a USB adapter whose latency timer fires every
                       MS ms (1..255; FTDI&apos;s default is 16): what has arrived toward the
                       master is handed over only then, or when 62 bytes are waiting.
                       Implies --pace
  --echo               the master&apos;s end echoes: every request that reaches this device
                       comes back to the master, as it crossed the line, ahead of the answer

</source>
        <translation>Линия:
  -a, --address N      адрес устройства, 1..247 (1)
  -b, --baud N         скорость передачи в бодах (9600); 28800 и 76800 задаются через termios2
  -p, --parity P       контроль чётности: none, even или odd (none)
  -s, --stop-bits N    стоп-биты: 1 или 2 (2)
  -m, --model M        A или B, можно А или Б (A): порядок регистров и настройки ЗЕМРА-А/Б
  --pty ПУТЬ           вместо ПОРТА создать псевдотерминал, который ведущий (zemra-cli,
                       mbpoll; окно — через zemra-practice) откроет как свой
                       последовательный порт; ПУТЬ — символическая ссылка на него, которую
                       симулятор удаляет при завершении (root не нужен). Как на настоящей
                       линии, каждый байт приходит искажённым, когда скорость или стоп-биты
                       ведущего не совпадают с устройством. Контроль чётности здесь
                       отработать нельзя: псевдотерминал его не принимает
  --listen ПУТЬ        с --pty или --poll: слушающий конец этой шины по пути ПУТЬ, как у
                       слушателя на RS-485: он слышит запросы ведущего и ответы
                       устройства, а то, что он посылает, никуда не доходит (для zemra-cli
                       monitor). Символическая ссылка, удаляемая при завершении, как у --pty.
                       Заданный ещё раз — ещё один конец: по одному на слушателя, так как у
                       терминала один читатель
  --poll МС            вместо ПОРТА или --pty собственный ведущий симулятора опрашивает
                       координаты устройства каждые МС мс (10..10000), как ЧПУ станка;
                       требует --listen
  --pace               соблюдать тайминг линии, которого нет у псевдотерминала: запрос
                       считается принятым, лишь когда его последний байт пришёл бы при
                       данной скорости и формате кадра (старт-бит, 8 бит данных, чётность,
                       стоп-биты), а ответ уходит побайтно с той же скоростью
  --turnaround МС      устройство начинает ответ через МС мс после последнего байта
                       запроса (0)
  --adapter-latency МС на стороне ведущего стоит USB-адаптер, чей таймер задержки
                       срабатывает каждые МС мс (1..255; у FTDI по умолчанию 16): пришедшее
                       к ведущему передаётся только тогда или когда накопилось 62 байта.
                       Включает --pace
  --echo               сторона ведущего даёт эхо: каждый запрос, дошедший до устройства,
                       возвращается ведущему, как он прошёл по линии, раньше ответа

</translation>
    </message>
    <message>
        <source>  --wall-clock         T in seconds since 1970-01-01 UTC by the system clock instead, to
                       set the log beside other programs&apos; times (a master&apos;s CSV)
</source>
        <translation>  --wall-clock         T в секундах от 1970-01-01 UTC по системным часам, чтобы
                       сопоставить журнал со временем других программ (CSV мастера)
</translation>
    </message>
</context>
</TS>
