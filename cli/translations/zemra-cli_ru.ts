<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>zemra_cli</name>
    <message>
        <source>find a device whose address and speed nobody knows</source>
        <translation>найти устройство с неизвестными адресом и скоростью</translation>
    </message>
    <message>
        <source>read the coordinates once</source>
        <translation>прочитать координаты один раз</translation>
    </message>
    <message>
        <source>poll as the window&apos;s work mode does and log CSV</source>
        <translation>опрашивать, как окно в режиме «Работа», и писать CSV</translation>
    </message>
    <message>
        <source>write a new address, speed or sensor width to the device</source>
        <translation>записать в устройство новый адрес, скорость или разрядность датчика</translation>
    </message>
    <message>
        <source>Writes new settings (--new-address, --new-baud, --bits for ЗЕМРА-Б), says whether the device confirmed them, then reads it once at the new address and speed and says where it is. Results go to stdout; a failure (not confirmed, not taken, lost) goes to stderr.</source>
        <translation>Записывает новые настройки (--new-address, --new-baud, для ЗЕМРА-Б и --bits), сообщает, подтвердило ли их устройство, затем один раз читает его по новым адресу и скорости и сообщает, где оно отвечает. Результаты выводятся в stdout; неудача (не подтверждено, не принято, потеряно) — в stderr.</translation>
    </message>
    <message>
        <source>arm the reference-mark capture (ЗЕМРА-А only)</source>
        <translation>взвести захват нуль-метки (только ЗЕМРА-А)</translation>
    </message>
    <message>
        <source>Arms the reference-mark capture of a ЗЕМРА-А: the device captures the next reference mark it passes, and read or watch then shows captured=yes. ЗЕМРА-Б has no such capture.</source>
        <translation>Взводит захват нуль-метки у ЗЕМРА-А: устройство захватывает следующую нуль-метку, которую проходит, после чего read или watch показывают captured=yes. У ЗЕМРА-Б захвата нуль-метки нет.</translation>
    </message>
    <message>
        <source>device address, 1..247 (1)</source>
        <translation>адрес устройства, 1..247 (1)</translation>
    </message>
    <message>
        <source>speed in baud, one of %1 (9600)</source>
        <translation>скорость передачи в бодах, одна из %1 (9600)</translation>
    </message>
    <message>
        <source>parity: none, even or odd (none)</source>
        <translation>контроль чётности: none (нет), even (чётный) или odd (нечётный); по умолчанию none</translation>
    </message>
    <message>
        <source>stop bits: 1 or 2 (2)</source>
        <translation>стоп-биты: 1 или 2 (2)</translation>
    </message>
    <message>
        <source>A or B, also А or Б (A): the register order and settings of ЗЕМРА-А or ЗЕМРА-Б</source>
        <translation>A или B, можно и А или Б (A): порядок регистров и настройки ЗЕМРА-А или ЗЕМРА-Б</translation>
    </message>
    <message>
        <source>allowance for the device&apos;s turnaround, from the request&apos;s end to the answer&apos;s start, 0..5000 ms (10); widen it for a slow device</source>
        <translation>запас на задержку ответа устройства, от конца запроса до начала ответа, 0..5000 мс (10); увеличьте для медленного устройства</translation>
    </message>
    <message>
        <source>show every frame sent and every read received on stderr, in hex, with the time in ms since the start</source>
        <translation>показывать в stderr каждый отправленный кадр и каждую принятую порцию байтов в шестнадцатеричном виде, со временем в мс от запуска</translation>
    </message>
    <message>
        <source>do not stop at the first device: list every device on the bus</source>
        <translation>не останавливаться на первом устройстве: перечислить все устройства на шине</translation>
    </message>
    <message>
        <source>print one JSON object instead of the key=value line</source>
        <translation>вывести один объект JSON вместо строки key=value</translation>
    </message>
    <message>
        <source>poll interval, 50..1000 ms (100)</source>
        <translation>интервал опроса, 50..1000 мс (100)</translation>
    </message>
    <message>
        <source>stop after N polls (until Ctrl+C)</source>
        <translation>остановиться после N опросов (до Ctrl+C)</translation>
    </message>
    <message>
        <source>the device&apos;s new address, 1..247 (unchanged)</source>
        <translation>новый адрес устройства, 1..247 (без изменения)</translation>
    </message>
    <message>
        <source>the device&apos;s new speed, one of %1 (unchanged)</source>
        <translation>новая скорость передачи устройства, одна из %1 (без изменения)</translation>
    </message>
    <message>
        <source>ЗЕМРА-Б: the sensor bit width, 1..32 (required for ЗЕМРА-Б)</source>
        <translation>ЗЕМРА-Б: разрядность датчика, 1..32 (обязательно для ЗЕМРА-Б)</translation>
    </message>
    <message>
        <source>the addresses to try, as 1,2,5 or 1-4 (all, 1..247)</source>
        <translation>адреса для поиска, как 1,2,5 или 1-4 (все, 1..247)</translation>
    </message>
    <message>
        <source>the speeds to try, as 9600,19200 (all: %1)</source>
        <translation>скорости для поиска, как 9600,19200 (все: %1)</translation>
    </message>
    <message>
        <source>device address, 1..247 (1); several, as 1,2,5 or 1-4, are polled in turn</source>
        <translation>адрес устройства, 1..247 (1); несколько, как 1,2,5 или 1-4, опрашиваются по очереди</translation>
    </message>
    <message>
        <source>the device&apos;s present address, 1..247 (1)</source>
        <translation>нынешний адрес устройства, 1..247 (1)</translation>
    </message>
    <message>
        <source>the device&apos;s present speed, one of %1 (9600)</source>
        <translation>нынешняя скорость передачи устройства, одна из %1 (9600)</translation>
    </message>
    <message>
        <source>Find a device whose address and speed nobody wrote down, on the first USB adapter:</source>
        <translation>Найти на первом USB-адаптере устройство, адрес и скорость которого никто не записал:</translation>
    </message>
    <message>
        <source>List every device at addresses 1 to 20 at 9600 and 19200 baud:</source>
        <translation>Перечислить все устройства с адресами от 1 до 20 на скоростях 9600 и 19200 бод:</translation>
    </message>
    <message>
        <source>Read the device at address 5, 19200 baud:</source>
        <translation>Прочитать устройство с адресом 5 на скорости 19200 бод:</translation>
    </message>
    <message>
        <source>Read a ЗЕМРА-Б at the factory setting, as JSON:</source>
        <translation>Прочитать ЗЕМРА-Б с заводской настройкой, в виде JSON:</translation>
    </message>
    <message>
        <source>Log the devices at addresses 1 to 3 every 200 ms to a file, until Ctrl+C:</source>
        <translation>Записывать в файл координаты устройств с адресами от 1 до 3 каждые 200 мс, до Ctrl+C:</translation>
    </message>
    <message>
        <source>Poll 50 times and show every frame on the line:</source>
        <translation>Опросить 50 раз и показать каждый кадр на линии:</translation>
    </message>
    <message>
        <source>Move a ЗЕМРА-А from the factory setting to address 12 at 38400 baud:</source>
        <translation>Перевести ЗЕМРА-А с заводской настройки на адрес 12 и скорость 38400 бод:</translation>
    </message>
    <message>
        <source>Give the ЗЕМРА-Б at address 12 the address 3, keep its speed, and write its sensor width, 24 bits:</source>
        <translation>Дать ЗЕМРА-Б с адресом 12 адрес 3, оставив скорость, и записать разрядность датчика, 24 бита:</translation>
    </message>
    <message>
        <source>Arm the reference-mark capture of the ЗЕМРА-А at address 5:</source>
        <translation>Взвести захват нуль-метки у ЗЕМРА-А с адресом 5:</translation>
    </message>
    <message>
        <source>Arm it, then watch until the captured column says yes:</source>
        <translation>Взвести захват, затем опрашивать, пока в столбце captured не появится yes:</translation>
    </message>
    <message>
        <source>%1: no such port; is the adapter plugged in? Ports are named like /dev/ttyUSB0</source>
        <translation>%1: нет такого порта; подключён ли адаптер? Порты называются как /dev/ttyUSB0</translation>
    </message>
    <message>
        <source>%1: permission denied; add yourself to the dialout group (sudo adduser $USER dialout) and log in again</source>
        <translation>%1: доступ запрещён; добавьте себя в группу dialout (sudo adduser $USER dialout) и войдите в систему заново</translation>
    </message>
    <message>
        <source>%1: the port is busy: another program has it open (the window, a terminal program, another zemra-cli)</source>
        <translation>%1: порт занят: его открыла другая программа (окно, терминальная программа, другой zemra-cli)</translation>
    </message>
    <message>
        <source>ok</source>
        <translation>ок</translation>
    </message>
    <message>
        <source>no answer</source>
        <translation>нет ответа</translation>
    </message>
    <message>
        <source>bad CRC</source>
        <translation>ошибка CRC</translation>
    </message>
    <message>
        <source>other address</source>
        <translation>чужой адрес</translation>
    </message>
    <message>
        <source>exception</source>
        <translation>исключение</translation>
    </message>
    <message>
        <source>wrong length</source>
        <translation>неверная длина</translation>
    </message>
    <message>
        <source>read: %1 (%2)</source>
        <translation>read: %1 (%2)</translation>
    </message>
    <message>
        <source>read: the reference-mark state: %1 (%2)</source>
        <translation>read: состояние нуль-метки: %1 (%2)</translation>
    </message>
    <message>
        <source>arm: %1 (%2)</source>
        <translation>arm: %1 (%2)</translation>
    </message>
    <message>
        <source>set: not confirmed: %1</source>
        <translation>set: не подтверждено: %1</translation>
    </message>
    <message>
        <source>set: not taken: the device still answers at address=%1 baud=%2</source>
        <translation>set: не принято: устройство по-прежнему отвечает на address=%1 baud=%2</translation>
    </message>
    <message>
        <source>set: lost: the device does not answer at address=%1 baud=%2; find it with zemra-cli scan</source>
        <translation>set: потеряно: устройство не отвечает на address=%1 baud=%2; найдите его командой zemra-cli scan</translation>
    </message>
    <message>
        <source>set: lost: the device does not answer at address=%1 baud=%2 nor at the old settings; find it with zemra-cli scan</source>
        <translation>set: потеряно: устройство не отвечает ни на address=%1 baud=%2, ни на прежних настройках; найдите его командой zemra-cli scan</translation>
    </message>
    <message>
        <source>Usage: zemra-cli %1</source>
        <translation>Использование: zemra-cli %1</translation>
    </message>
    <message>
        <source>COMMAND PORT [options]</source>
        <translation>КОМАНДА ПОРТ [параметры]</translation>
    </message>
    <message>
        <source>  or:  zemra-cli help [COMMAND]</source>
        <translation>  или: zemra-cli help [КОМАНДА]</translation>
    </message>
    <message>
        <source>Finds, reads, logs, configures and arms a ZEMRA position-sensor interface device (ЗЕМРА-А, ЗЕМРА-Б) as the Modbus RTU master on the serial port PORT (ttyUSB0 or /dev/ttyUSB0), 8 data bits, no flow control. Without a display, over ssh, from scripts.</source>
        <translation>Находит, читает, записывает в журнал, настраивает и взводит устройство сопряжения с датчиком положения ЗЕМРА (ЗЕМРА-А, ЗЕМРА-Б) как ведущий Modbus RTU на последовательном порту ПОРТ (ttyUSB0 или /dev/ttyUSB0), 8 бит данных, без управления потоком. Без экрана, по ssh, из сценариев.</translation>
    </message>
    <message>
        <source>Commands:</source>
        <translation>Команды:</translation>
    </message>
    <message>
        <source>print this text and exit</source>
        <translation>показать эту справку и выйти</translation>
    </message>
    <message>
        <source>print the help of every command and exit</source>
        <translation>показать справку по всем командам и выйти</translation>
    </message>
    <message>
        <source>print the version and exit</source>
        <translation>показать версию и выйти</translation>
    </message>
    <message>
        <source>Exit status:</source>
        <translation>Код завершения:</translation>
    </message>
    <message>
        <source>done: found, read, confirmed, armed; watch: at least one answer</source>
        <translation>выполнено: найдено, прочитано, подтверждено, взведено; watch: хотя бы один ответ</translation>
    </message>
    <message>
        <source>the device did not answer or was not found</source>
        <translation>устройство не ответило или не найдено</translation>
    </message>
    <message>
        <source>interrupted by Ctrl+C (SIGINT), after the summary of what was done</source>
        <translation>прервано по Ctrl+C (SIGINT), после итога сделанного</translation>
    </message>
    <message>
        <source>Options of %1:</source>
        <translation>Параметры команды %1:</translation>
    </message>
    <message>
        <source>Examples of %1:</source>
        <translation>Примеры команды %1:</translation>
    </message>
    <message>
        <source>Results go to stdout; messages, failures and progress go to stderr. Under a Russian locale (LANG=ru_RU.UTF-8) the messages and the help are in Russian; CSV, JSON and key=value output stay the same for scripts.</source>
        <translation>Результаты выводятся в stdout; сообщения, ошибки и ход работы — в stderr. В русской локали (LANG=ru_RU.UTF-8) сообщения и справка на русском; вывод CSV, JSON и key=value для сценариев остаётся прежним.</translation>
    </message>
    <message>
        <source>&apos;zemra-cli COMMAND --help&apos; or &apos;zemra-cli help COMMAND&apos; shows the command&apos;s options and examples.</source>
        <translation>«zemra-cli КОМАНДА --help» или «zemra-cli help КОМАНДА» показывает параметры и примеры команды.</translation>
    </message>
    <message>
        <source>%1 PORT [options]</source>
        <translation>%1 ПОРТ [параметры]</translation>
    </message>
    <message>
        <source>%1: %2</source>
        <translation>%1: %2</translation>
    </message>
    <message>
        <source>Try &apos;zemra-cli --help&apos;.</source>
        <translation>Справка: «zemra-cli --help».</translation>
    </message>
    <message>
        <source>-a/--address: &apos;%1&apos; is not an address; addresses are %2..%3 (watch and scan: a list such as 1,2,5 or a range such as 1-4)</source>
        <translation>-a/--address: «%1» — не адрес; адреса — %2..%3 (для watch и scan: список вроде 1,2,5 или диапазон вроде 1-4)</translation>
    </message>
    <message>
        <source>-b/--baud: &apos;%1&apos; is not a speed of the device; the speeds are %2 (scan: a list such as 9600,19200)</source>
        <translation>-b/--baud: «%1» — не скорость устройства; скорости: %2 (для scan: список вроде 9600,19200)</translation>
    </message>
    <message>
        <source>-b/--baud: one speed for this command; scan takes several</source>
        <translation>-b/--baud: этой команде нужна одна скорость; несколько принимает scan</translation>
    </message>
    <message>
        <source>--new-baud: &apos;%1&apos; is not a speed of the device; the speeds are %2</source>
        <translation>--new-baud: «%1» — не скорость устройства; скорости: %2</translation>
    </message>
    <message>
        <source>-p/--parity: &apos;%1&apos; is not a parity; use none, even or odd</source>
        <translation>-p/--parity: «%1» — не контроль чётности; укажите none, even или odd</translation>
    </message>
    <message>
        <source>-s/--stop-bits: &apos;%1&apos;; use 1 or 2</source>
        <translation>-s/--stop-bits: «%1»; укажите 1 или 2</translation>
    </message>
    <message>
        <source>-m/--model: &apos;%1&apos; is no model; use A or B (also А or Б)</source>
        <translation>-m/--model: «%1» — не модель; укажите A или B (можно А или Б)</translation>
    </message>
    <message>
        <source>--interval: &apos;%1&apos;; the poll interval is %2..%3 ms</source>
        <translation>--interval: «%1»; интервал опроса — %2..%3 мс</translation>
    </message>
    <message>
        <source>--count: &apos;%1&apos;; give a number of polls, 1 or more</source>
        <translation>--count: «%1»; укажите число опросов, 1 или больше</translation>
    </message>
    <message>
        <source>--csv: give a file name</source>
        <translation>--csv: укажите имя файла</translation>
    </message>
    <message>
        <source>--new-address: &apos;%1&apos;; addresses are %2..%3</source>
        <translation>--new-address: «%1»; адреса — %2..%3</translation>
    </message>
    <message>
        <source>--bits: &apos;%1&apos;; the sensor bit width is %2..%3</source>
        <translation>--bits: «%1»; разрядность датчика — %2..%3</translation>
    </message>
    <message>
        <source>set needs --new-address M, --new-baud B or both</source>
        <translation>для set нужен --new-address M, --new-baud B или оба</translation>
    </message>
    <message>
        <source>--bits: only ЗЕМРА-Б (-m B) has a sensor bit width to set</source>
        <translation>--bits: разрядность датчика задаётся только у ЗЕМРА-Б (-m B)</translation>
    </message>
    <message>
        <source>set for ЗЕМРА-Б needs --bits K (%1..%2): its settings write carries the sensor bit width</source>
        <translation>set для ЗЕМРА-Б нужен --bits K (%1..%2): запись его настроек несёт разрядность датчика</translation>
    </message>
    <message>
        <source>arm: ЗЕМРА-Б has no reference-mark capture (only ЗЕМРА-А can be armed); a search request would write its communication settings</source>
        <translation>arm: у ЗЕМРА-Б нет захвата нуль-метки (взвести можно только ЗЕМРА-А); запрос поиска записал бы его настройки связи</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>неизвестный параметр «%1»</translation>
    </message>
    <message>
        <source>option &apos;%1&apos; needs a value</source>
        <translation>параметру «%1» нужно значение</translation>
    </message>
    <message>
        <source>option &apos;%1&apos; takes no value</source>
        <translation>параметр «%1» не принимает значения</translation>
    </message>
    <message>
        <source>missing PORT, the serial port (for example /dev/ttyUSB0)</source>
        <translation>не указан ПОРТ, последовательный порт (например, /dev/ttyUSB0)</translation>
    </message>
    <message>
        <source>one PORT only; &apos;%1&apos; is one argument too many</source>
        <translation>нужен только один ПОРТ; «%1» — лишний аргумент</translation>
    </message>
    <message>
        <source>--%1 applies to %2 only</source>
        <translation>--%1 относится только к %2</translation>
    </message>
    <message>
        <source>missing COMMAND (%1) and PORT</source>
        <translation>не указаны КОМАНДА (%1) и ПОРТ</translation>
    </message>
    <message>
        <source>unknown command &apos;%1&apos;; the commands are %2</source>
        <translation>неизвестная команда «%1»; команды: %2</translation>
    </message>
    <message>
        <source>%1 packets, %2 errors</source>
        <translation>всего пакетов: %1, из них с ошибкой: %2</translation>
    </message>
    <message>
        <source>address %1: %2</source>
        <translation>адрес %1: %2</translation>
    </message>
    <message>
        <source>--csv: cannot write %1: %2</source>
        <translation>--csv: не удаётся записать %1: %2</translation>
    </message>
    <message>
        <source>Command %1:</source>
        <translation>Команда %1:</translation>
    </message>
    <message>
        <source>allowance for the adapter&apos;s latency, 0..5000 ms (20, or 2 more than the adapter&apos;s latency timer where its driver reports one); a USB adapter hands over what it received every 16 ms by default</source>
        <translation>запас на задержку адаптера, 0..5000 мс (20 или на 2 больше таймера задержки адаптера, если его драйвер сообщает таймер); USB-адаптер по умолчанию передаёт принятое раз в 16 мс</translation>
    </message>
    <message>
        <source>%1: cannot open the port: %2</source>
        <translation>%1: порт не открывается: %2</translation>
    </message>
    <message>
        <source>%1 baud, address %2, %3 s, about %4 s left</source>
        <translation>%1 бод, адрес %2, %L3 с, осталось около %4 с</translation>
    </message>
    <message>
        <source>scan: the port refused the request at %1 baud</source>
        <translation>scan: порт не принял запрос на %1 бод</translation>
    </message>
    <message>
        <source>address %1 answered late: widen --turnaround or --latency for this device</source>
        <translation>адрес %1 ответил с опозданием: для этого устройства увеличьте --turnaround или --latency</translation>
    </message>
    <message>
        <source>something answers at %1 baud but not cleanly (parity? wiring? two devices at one address?): %2 at address %3</source>
        <translation>на %1 бод что-то отвечает, но с ошибками (контроль чётности? проводка? два устройства с одним адресом?): %2 на адресе %3</translation>
    </message>
    <message>
        <source>none</source>
        <translation>ничего</translation>
    </message>
    <message>
        <source>%1 at %2</source>
        <translation>%1 на %2</translation>
    </message>
    <message>
        <source>addresses %1 baud, parity %2, %3 stop bits, %4 (%5 probes)</source>
        <translation>адреса %1 бод, контроль чётности: %2, стоп-битов: %3, %4 (запросов: %5)</translation>
    </message>
    <message>
        <source>scan interrupted after %1 s: no device found yet; tried %2</source>
        <translation>поиск прерван через %L1 с: устройство пока не найдено; опробованы %2</translation>
    </message>
    <message>
        <source>scan interrupted after %1 s: tried %2</source>
        <translation>поиск прерван через %L1 с: опробованы %2</translation>
    </message>
    <message>
        <source>no device found: tried %1</source>
        <translation>устройство не найдено: опробованы %1</translation>
    </message>
    <message>
        <source>listen to a running machine&apos;s bus without sending</source>
        <translation>слушать шину работающего станка, ничего не передавая</translation>
    </message>
    <message>
        <source>Listens to a bus that another master (the machine&apos;s CNC or PLC) drives, and never sends a byte: one line per exchange heard on stdout, with the time, address, function, the coordinates, reference-mark state or settings written, the status (ok, no answer, bad CRC, exception N, other address) and the device&apos;s turnaround where the adapter lets it be seen (&quot;hidden&quot; when the request and its answer came in one read). Frames are split by their length and confirmed by their CRC. At Ctrl+C, a summary per address on stderr (requests, answers, missing, bad CRC, exceptions, skipped bytes, turnaround, polls per second), exit 130.</source>
        <translation>Слушает шину, которой управляет другой ведущий (ЧПУ или ПЛК станка), и не передаёт ни байта: по строке на каждый услышанный обмен в stdout — время, адрес, функция, координаты, состояние нуль-метки или записанные настройки, состояние ответа (ok, no answer, bad CRC, exception N, other address) и время ответа устройства, если адаптер позволяет его увидеть («hidden», когда запрос и ответ пришли одним чтением). Кадры разделяются по длине и подтверждаются CRC. По Ctrl+C — сводка по каждому адресу в stderr (запросы, ответы, пропуски, ошибки CRC, исключения, пропущенные байты, время ответа, опросов в секунду), код выхода 130.</translation>
    </message>
    <message>
        <source>show only these addresses, as 1,2,5 or 1-4 (all)</source>
        <translation>показывать только эти адреса, например 1,2,5 или 1-4 (все)</translation>
    </message>
    <message>
        <source>the bus&apos;s speed, one of %1 (9600), or auto: listen about 1 s at each speed, parity and stop bits, and take the setting at which valid frames arrive</source>
        <translation>скорость передачи шины, одна из %1 (9600), или auto: слушать около 1 с на каждой скорости, контроле чётности и числе стоп-битов и взять настройку, при которой приходят правильные кадры</translation>
    </message>
    <message>
        <source>show every read on stderr, in hex, with the time in ms since the start</source>
        <translation>показывать каждое чтение в stderr, в шестнадцатеричном виде, со временем в мс от запуска</translation>
    </message>
    <message>
        <source>also write every exchange to FILE as CSV: time, address, function, request, absolute, relative, ref, captured, settings, status, turnaround_ms</source>
        <translation>также записывать каждый обмен в ФАЙЛ как CSV: time, address, function, request, absolute, relative, ref, captured, settings, status, turnaround_ms</translation>
    </message>
    <message>
        <source>Watch a running machine&apos;s bus at 38400 baud, with the ЗЕМРА-Б register order, until Ctrl+C:</source>
        <translation>Следить за шиной работающего станка на 38400 бод, с порядком регистров ЗЕМРА-Б, до Ctrl+C:</translation>
    </message>
    <message>
        <source>%1 baud, parity %2, %3 stop bits</source>
        <translation>%1 бод, контроль чётности: %2, стоп-битов: %3</translation>
    </message>
    <message>
        <source>--baud auto: %1: %2 frames, %3 bad CRC, %4 bytes of noise</source>
        <translation>--baud auto: %1: кадров %2, ошибок CRC %3, байтов шума %4</translation>
    </message>
    <message>
        <source>--baud auto: no setting heard a valid frame (%1 baud, each parity and stop bits); is a master polling, and are A and B the right way round?</source>
        <translation>--baud auto: ни при одной настройке не услышано правильного кадра (%1 бод, все варианты контроля чётности и стоп-битов); опрашивает ли ведущий и не перепутаны ли A и B?</translation>
    </message>
    <message>
        <source>--baud auto: the bus runs at %1 (%2 valid frames in 1 s)</source>
        <translation>--baud auto: шина работает на %1 (правильных кадров за 1 с: %2)</translation>
    </message>
    <message>
        <source>%1: the port refuses %2</source>
        <translation>%1: порт не принимает %2</translation>
    </message>
    <message>
        <source>listening on %1 at %2; nothing is sent; Ctrl+C ends with a summary</source>
        <translation>слушаю %1 на %2; ничего не передаётся; Ctrl+C завершает со сводкой</translation>
    </message>
    <message>
        <source>nothing heard: is the master polling, and are A and B the right way round? (a wrong speed is heard as noise; -b auto finds it)</source>
        <translation>ничего не слышно: опрашивает ли ведущий и не перепутаны ли A и B? (при неверной скорости слышен шум; -b auto её найдёт)</translation>
    </message>
    <message>
        <source>%1: the port has gone (adapter unplugged?)</source>
        <translation>%1: порт пропал (адаптер отключён?)</translation>
    </message>
    <message>
        <source>broadcasts and noise between exchanges</source>
        <translation>широковещательные запросы и шум между обменами</translation>
    </message>
    <message>
        <source>address %1</source>
        <translation>адрес %1</translation>
    </message>
    <message>
        <source>: %1 requests, %2 answers, %3 missing, %4 bad CRC, %5 exceptions, %6 other address, %7 skipped bytes</source>
        <translation>: запросов %1, ответов %2, пропущено %3, ошибок CRC %4, исключений %5, другой адрес %6, пропущено байтов %7</translation>
    </message>
    <message>
        <source>, %1 unasked answers</source>
        <translation>, ответов без запроса %1</translation>
    </message>
    <message>
        <source>; turnaround min %1 / median %2 / max %3 ms</source>
        <translation>; время ответа мин %L1 / медиана %L2 / макс %L3 мс</translation>
    </message>
    <message>
        <source>; %1 turnarounds hidden by the adapter&apos;s latency</source>
        <translation>; время ответа скрыто задержкой адаптера: %1 раз</translation>
    </message>
    <message>
        <source>; %1 polls/s</source>
        <translation>; опросов в секунду: %L1</translation>
    </message>
    <message>
        <source>-a/--address: one address for this command; watch, scan and monitor take several</source>
        <translation>-a/--address: этой команде нужен один адрес; несколько принимают watch, scan и monitor</translation>
    </message>
    <message>
        <source>also publish every device&apos;s values to the MQTT broker at URL: mqtt://HOST[:PORT] (port 1883) or mqtts://HOST[:PORT] over TLS (port 8883); see MQTT below</source>
        <translation>также публиковать значения каждого устройства на MQTT-брокер по адресу URL: mqtt://ХОСТ[:ПОРТ] (порт 1883) или mqtts://ХОСТ[:ПОРТ] через TLS (порт 8883); см. MQTT ниже</translation>
    </message>
    <message>
        <source>the device&apos;s name in the topics, /devices/ID/... (zemra-PORT-ADDRESS, e.g. zemra-ttyUSB0-1); for several addresses ID-ADDRESS; no &apos;/&apos;, &apos;+&apos; or &apos;#&apos;</source>
        <translation>имя устройства в топиках, /devices/ID/... (zemra-ПОРТ-АДРЕС, например zemra-ttyUSB0-1); для нескольких адресов ID-АДРЕС; без «/», «+» и «#»</translation>
    </message>
    <message>
        <source>publish a changed value at most every MS ms, 10..60000 (200); an unchanged one once a minute</source>
        <translation>публиковать изменившееся значение не чаще чем раз в МС мс, 10..60000 (200); неизменное — раз в минуту</translation>
    </message>
    <message>
        <source>the user name at the broker; the password is read from --mqtt-password-file or the environment variable ZEMRA_MQTT_PASSWORD, never from the command line</source>
        <translation>имя пользователя на брокере; пароль берётся из --mqtt-password-file или из переменной окружения ZEMRA_MQTT_PASSWORD, но никогда из командной строки</translation>
    </message>
    <message>
        <source>the broker password: the first line of FILE</source>
        <translation>пароль для брокера: первая строка ФАЙЛА</translation>
    </message>
    <message>
        <source>mqtts: the CA certificate (PEM) that signed the broker&apos;s certificate (the system&apos;s, in /etc/ssl/certs); the certificate and the host name are always checked</source>
        <translation>mqtts: сертификат УЦ (PEM), которым подписан сертификат брокера (системные, из /etc/ssl/certs); сертификат и имя хоста проверяются всегда</translation>
    </message>
    <message>
        <source>Publish what the machine&apos;s master reads to a broker over TLS, checked against the system&apos;s CAs, with the password kept in a file:</source>
        <translation>Публиковать то, что читает ведущий станка, на брокер через TLS с проверкой по системным УЦ, с паролем из файла:</translation>
    </message>
    <message>
        <source>MQTT (watch and monitor, --mqtt URL):</source>
        <translation>MQTT (watch и monitor, --mqtt URL):</translation>
    </message>
    <message>
        <source>Each device is /devices/ID with a retained meta, JSON with the driver, a title in English and Russian and the availability topic. Its values are /devices/ID/controls/NAME: absolute, relative, reference (the last reference mark), reference_captured (0 or 1, ЗЕМРА-А), errors (failed reads of this run) and turnaround (ms, one decimal), each with a retained JSON meta at .../NAME/meta; every value is retained. While reads of a device fail, .../NAME/meta/error holds r; an empty message clears it when the device answers again.</source>
        <translation>Каждое устройство — это /devices/ID с сохраняемым (retained) meta: JSON с драйвером, названием на английском и русском и топиком доступности. Его значения — /devices/ID/controls/ИМЯ: absolute (абсолютная координата), relative (относительная), reference (последняя нуль-метка), reference_captured (0 или 1, ЗЕМРА-А), errors (неудачные чтения за этот запуск) и turnaround (время ответа, мс, один знак после запятой), у каждого — сохраняемое JSON meta в .../ИМЯ/meta; все значения сохраняемые. Пока чтения устройства не удаются, в .../ИМЯ/meta/error лежит r; пустое сообщение снимает его, когда устройство снова отвечает.</translation>
    </message>
    <message>
        <source>/zemra/BUS/online (BUS: the --mqtt-id or the port&apos;s name, e.g. ttyUSB0) is 1 while zemra-cli publishes and 0 once it has ended or its connection died: the broker sends that last will, retained.</source>
        <translation>/zemra/ШИНА/online (ШИНА: --mqtt-id или имя порта, например ttyUSB0) равен 1, пока zemra-cli публикует, и 0, когда он завершился или его соединение оборвалось: это последняя воля (last will), которую брокер отправляет сохраняемой.</translation>
    </message>
    <message>
        <source>Polling never waits for the broker: one that is absent at start, restarts or cannot be reached costs no poll. Only the latest value of each control waits, and goes out with every meta once the connection is back; the connection is retried after 1 s, then up to every 30 s, and stderr gets one line when it is lost and one when it is back. A broker that refuses the user name or password, or a certificate that does not verify, ends the run at start with exit status 4.</source>
        <translation>Опрос никогда не ждёт брокера: брокер, которого нет при запуске, который перезапускается или недоступен, не стоит ни одного опроса. Ждёт только последнее значение каждого параметра и уходит вместе со всеми meta, как только соединение восстановится; соединение повторяется через 1 с, затем не реже чем раз в 30 с, а в stderr выводится одна строка при потере соединения и одна при его восстановлении. Брокер, отвергший имя пользователя или пароль, или сертификат, не прошедший проверку, завершают запуск сразу с кодом выхода 4.</translation>
    </message>
    <message>
        <source>--mqtt: &apos;%1&apos; is not a broker; give mqtt://HOST[:PORT] (port %2 unless given) or mqtts://HOST[:PORT] for TLS (port %3)</source>
        <translation>--mqtt: «%1» — не адрес брокера; укажите mqtt://ХОСТ[:ПОРТ] (по умолчанию порт %2) или mqtts://ХОСТ[:ПОРТ] для TLS (порт %3)</translation>
    </message>
    <message>
        <source>--mqtt: no user or password in the URL, where the process list shows it; give --mqtt-user and --mqtt-password-file or ZEMRA_MQTT_PASSWORD</source>
        <translation>--mqtt: не указывайте пользователя и пароль в URL — его видно в списке процессов; используйте --mqtt-user и --mqtt-password-file или ZEMRA_MQTT_PASSWORD</translation>
    </message>
    <message>
        <source>--mqtt-id: give a name, such as press-3</source>
        <translation>--mqtt-id: укажите имя, например press-3</translation>
    </message>
    <message>
        <source>--mqtt-id: &apos;%1&apos; holds &apos;%2&apos;, which MQTT topics reserve; use letters, digits, &apos;-&apos; or &apos;_&apos;</source>
        <translation>--mqtt-id: в «%1» есть «%2», зарезервированный в топиках MQTT; используйте буквы, цифры, «-» или «_»</translation>
    </message>
    <message>
        <source>--mqtt-id: the name holds a control character</source>
        <translation>--mqtt-id: в имени есть управляющий символ</translation>
    </message>
    <message>
        <source>broker %1: connected, publishing</source>
        <translation>брокер %1: соединение установлено, публикация идёт</translation>
    </message>
    <message>
        <source>; retrying</source>
        <translation>; попытки продолжаются</translation>
    </message>
    <message>
        <source>broker %1: connection lost (%2); polling goes on, and the latest values go out once it is back</source>
        <translation>брокер %1: соединение потеряно (%2); опрос продолжается, последние значения уйдут, когда соединение восстановится</translation>
    </message>
    <message>
        <source>broker %1: the user name or password was refused (%2)</source>
        <translation>брокер %1: имя пользователя или пароль отвергнуты (%2)</translation>
    </message>
    <message>
        <source>broker %1: the connection was refused (%2)</source>
        <translation>брокер %1: в соединении отказано (%2)</translation>
    </message>
    <message>
        <source>broker %1: its certificate was not accepted (%2); give the CA that signed it with --mqtt-cafile</source>
        <translation>брокер %1: его сертификат не принят (%2); укажите подписавший его УЦ в --mqtt-cafile</translation>
    </message>
    <message>
        <source>broker %1: its certificate was not accepted (%2); is %3 the CA that signed it, and does it name the host %4?</source>
        <translation>брокер %1: его сертификат не принят (%2); подписан ли он УЦ из %3 и назван ли в нём хост %4?</translation>
    </message>
    <message>
        <source>--mqtt-password-file: cannot read %1: %2</source>
        <translation>--mqtt-password-file: не удаётся прочитать %1: %2</translation>
    </message>
    <message>
        <source>--mqtt-cafile: cannot read %1</source>
        <translation>--mqtt-cafile: не удаётся прочитать %1</translation>
    </message>
    <message>
        <source>mqtt: cannot start the client: %1</source>
        <translation>mqtt: не удаётся запустить клиент: %1</translation>
    </message>
    <message>
        <source>mqtt: TLS cannot be set up: %1</source>
        <translation>mqtt: не удаётся настроить TLS: %1</translation>
    </message>
    <message>
        <source>mqtt: cannot start the client&apos;s thread</source>
        <translation>mqtt: не удаётся запустить поток клиента</translation>
    </message>
    <message>
        <source>no answer within %1 s</source>
        <translation>нет ответа за %1 с</translation>
    </message>
    <message>
        <source>broker %1: cannot reach it (%2); polling goes on, and the connection is retried in the background</source>
        <translation>брокер %1: недоступен (%2); опрос продолжается, соединение повторяется в фоне</translation>
    </message>
    <message>
        <source>--mqtt-every: &apos;%1&apos;; give milliseconds, %2..%3</source>
        <translation>--mqtt-every: «%1»; укажите миллисекунды, %2..%3</translation>
    </message>
    <message>
        <source>--mqtt-user: give a user name</source>
        <translation>--mqtt-user: укажите имя пользователя</translation>
    </message>
    <message>
        <source>--mqtt-password-file: give a file name</source>
        <translation>--mqtt-password-file: укажите имя файла</translation>
    </message>
    <message>
        <source>--mqtt-cafile: give a file name</source>
        <translation>--mqtt-cafile: укажите имя файла</translation>
    </message>
    <message>
        <source>--mqtt-password-file needs --mqtt-user NAME: a password goes with a user name</source>
        <translation>--mqtt-password-file требует --mqtt-user ИМЯ: пароль даётся вместе с именем пользователя</translation>
    </message>
    <message>
        <source>--mqtt-cafile is for a TLS broker: give --mqtt mqtts://HOST[:PORT]</source>
        <translation>--mqtt-cafile — для брокера с TLS: укажите --mqtt mqtts://ХОСТ[:ПОРТ]</translation>
    </message>
    <message>
        <source>write the CSV to FILE instead of stdout; an existing FILE is refused unless --append or --force is given</source>
        <translation>писать CSV в ФАЙЛ вместо stdout; существующий ФАЙЛ не трогается, если не указан --append или --force</translation>
    </message>
    <message>
        <source>replace an existing --csv FILE</source>
        <translation>заменить существующий --csv ФАЙЛ</translation>
    </message>
    <message>
        <source>keep FILE as a Prometheus textfile for node-exporter&apos;s textfile collector (name it *.prom): positions, requests by status, turnarounds, last good answer per bus, address and model; replaced whole every 5 s and at the end</source>
        <translation>вести ФАЙЛ как текстовый файл Prometheus для textfile collector у node-exporter (назовите его *.prom): координаты, запросы по исходу, время ответа, последний верный ответ по шине, адресу и модели; файл заменяется целиком каждые 5 с и в конце</translation>
    </message>
    <message>
        <source>write error</source>
        <translation>ошибка записи</translation>
    </message>
    <message>
        <source>stdout: cannot write: %1</source>
        <translation>stdout: не удаётся записать: %1</translation>
    </message>
    <message>
        <source>%1: the disk fell behind the bus; rows were dropped</source>
        <translation>%1: диск не успевал за шиной; часть строк отброшена</translation>
    </message>
    <message>
        <source>%1: cannot write: %2</source>
        <translation>%1: не удаётся записать: %2</translation>
    </message>
    <message>
        <source>--csv: %1 exists; add --append to add rows to it, or --force to replace it</source>
        <translation>--csv: %1 уже есть; добавьте --append, чтобы дописать в него строки, или --force, чтобы заменить его</translation>
    </message>
    <message>
        <source>--metrics: give a file name</source>
        <translation>--metrics: укажите имя файла</translation>
    </message>
    <message>
        <source>--%1 needs --csv FILE</source>
        <translation>--%1 требует --csv ФАЙЛ</translation>
    </message>
    <message>
        <source>--append and --force exclude each other: add to the file, or replace it</source>
        <translation>--append и --force исключают друг друга: либо дописать в файл, либо заменить его</translation>
    </message>
    <message>
        <source>%1; %2 of %3 observations not written</source>
        <translation>%1; не записано наблюдений: %2 из %3</translation>
    </message>
    <message>
        <source>Add to yesterday&apos;s log, and keep the devices&apos; positions and counts where node-exporter&apos;s textfile collector reads them:</source>
        <translation>Дописывать во вчерашний журнал и держать координаты и счётчики устройств там, где их читает textfile collector у node-exporter:</translation>
    </message>
    <message>
        <source>--%1 needs --mqtt URL, the broker to publish to</source>
        <translation>--%1 требует --mqtt URL — брокер, на который публиковать</translation>
    </message>
    <message>
        <source>make a commissioning report from a CSV of watch or monitor</source>
        <translation>составить протокол наладки по CSV команды watch или monitor</translation>
    </message>
    <message>
        <source>Makes the commissioning report of a run from its CSV (watch&apos;s or monitor&apos;s): one HTML file that opens offline in any browser and prints on A4, in the language of the locale. It shows the device, the line&apos;s settings and the CSV&apos;s SHA-256, a verdict, the position trace with its jumps marked and listed, the line&apos;s health on the same time axis, the turnaround&apos;s histogram with the poll interval, and the counts by status. Lines of the CSV that cannot be read are named on stderr, skipped and counted in the report; a file that is not such a CSV, or mostly unreadable, gives no report (exit 2). The report is written under a temporary name and renamed, so it is never found half-written. watch and monitor make the same report at the end of a run with --report.</source>
        <translation>Составляет протокол наладки по CSV прогона (команды watch или monitor): один файл HTML, который открывается без сети в любом браузере и печатается на A4, на языке локали. В нём устройство, настройки линии и SHA-256 файла CSV, заключение, график координат с отмеченными и перечисленными скачками, состояние линии на той же оси времени, гистограмма времени ответа с интервалом опроса и счётчики по состояниям. Нечитаемые строки CSV называются в stderr, пропускаются и считаются в протоколе; файл, который не является таким CSV или почти весь нечитаем, протокола не даёт (код 2). Протокол пишется под временным именем и переименовывается, поэтому его никогда не застать недописанным. watch и monitor с --report составляют такой же протокол в конце прогона.</translation>
    </message>
    <message>
        <source>write the commissioning report of the run to FILE (HTML) when it ends, Ctrl+C included; the same report as &apos;zemra-cli report&apos; makes from the run&apos;s CSV</source>
        <translation>записать протокол наладки прогона в ФАЙЛ (HTML) по его окончании, в том числе по Ctrl+C; тот же протокол, что «zemra-cli report» составляет по CSV прогона</translation>
    </message>
    <message>
        <source>the report&apos;s file (HTML), replaced if it exists</source>
        <translation>файл протокола (HTML); существующий заменяется</translation>
    </message>
    <message>
        <source>Make the commissioning report of yesterday&apos;s run:</source>
        <translation>Составить протокол наладки вчерашнего прогона:</translation>
    </message>
    <message>
        <source>%1 LOG.csv -o REPORT.html</source>
        <translation>%1 ЖУРНАЛ.csv -o ПРОТОКОЛ.html</translation>
    </message>
    <message>
        <source>--report: give a file name</source>
        <translation>--report: укажите имя файла</translation>
    </message>
    <message>
        <source>-o: give a file name</source>
        <translation>-o: укажите имя файла</translation>
    </message>
    <message>
        <source>report needs -o REPORT.html, the file to write</source>
        <translation>report требует -o ПРОТОКОЛ.html, файл для записи</translation>
    </message>
    <message>
        <source>missing LOG.csv, the CSV of watch or monitor to report on</source>
        <translation>не указан ЖУРНАЛ.csv, файл CSV команды watch или monitor для протокола</translation>
    </message>
    <message>
        <source>one LOG.csv only; &apos;%1&apos; is one argument too many</source>
        <translation>нужен только один ЖУРНАЛ.csv; «%1» — лишний аргумент</translation>
    </message>
    <message>
        <source>%1 of %2 rows skipped; the first: %3</source>
        <translation>пропущено строк: %1 из %2; первая: %3</translation>
    </message>
    <message>
        <source>%1 fields where the header has %2</source>
        <translation>полей %1, а в заголовке %2</translation>
    </message>
    <message>
        <source>the time &apos;%1&apos; is not an ISO 8601 UTC time</source>
        <translation>время &apos;%1&apos; не является временем ISO 8601 UTC</translation>
    </message>
    <message>
        <source>the coordinates &apos;%1,%2,%3&apos; are not whole numbers</source>
        <translation>координаты &apos;%1,%2,%3&apos; не целые числа</translation>
    </message>
    <message>
        <source>the captured field &apos;%1&apos; is neither yes nor no</source>
        <translation>поле captured &apos;%1&apos; не yes и не no</translation>
    </message>
    <message>
        <source>the status &apos;%1&apos; is none of ours</source>
        <translation>состояние &apos;%1&apos; нам неизвестно</translation>
    </message>
    <message>
        <source>cannot read %1: %2</source>
        <translation>не удалось прочитать %1: %2</translation>
    </message>
    <message>
        <source>%1:1: not a CSV of zemra-cli watch or monitor (its header is &apos;%2&apos;)</source>
        <translation>%1:1: это не CSV команды watch или monitor программы zemra-cli (заголовок &apos;%2&apos;)</translation>
    </message>
    <message>
        <source>the line is cut off</source>
        <translation>строка оборвана</translation>
    </message>
    <message>
        <source>%1:%2: %3</source>
        <translation>%1:%2: %3</translation>
    </message>
    <message>
        <source>%1 is empty: no header, no rows</source>
        <translation>%1 пуст: ни заголовка, ни строк</translation>
    </message>
    <message>
        <source>%1 of %2 rows cannot be read; the first: %3</source>
        <translation>не читаются строки: %1 из %2; первая: %3</translation>
    </message>
    <message>
        <source>Address %1</source>
        <translation>Адрес %1</translation>
    </message>
    <message>
        <source>The master polled it %1 times a second (%2 exchanges).</source>
        <translation>Ведущий опрашивал его %1 раз в секунду (обменов: %2).</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Координаты</translation>
    </message>
    <message>
        <source>No coordinates were read from this address.</source>
        <translation>С этого адреса координаты не прочитаны.</translation>
    </message>
    <message>
        <source>absolute</source>
        <translation>абсолютная</translation>
    </message>
    <message>
        <source>relative</source>
        <translation>относительная</translation>
    </message>
    <message>
        <source>jump at %1</source>
        <translation>скачок в %1</translation>
    </message>
    <message>
        <source>Jumps of more than %1 counts between two readings:</source>
        <translation>Скачки больше %1 дискрет между двумя отсчётами:</translation>
    </message>
    <message>
        <source>time</source>
        <translation>время</translation>
    </message>
    <message>
        <source>from</source>
        <translation>было</translation>
    </message>
    <message>
        <source>to</source>
        <translation>стало</translation>
    </message>
    <message>
        <source>change</source>
        <translation>изменение</translation>
    </message>
    <message>
        <source>... and %1 more.</source>
        <translation>... и ещё %1.</translation>
    </message>
    <message>
        <source>Line health</source>
        <translation>Состояние линии</translation>
    </message>
    <message>
        <source>Turnaround</source>
        <translation>Время ответа</translation>
    </message>
    <message>
        <source>watch cannot tell the device&apos;s turnaround from the adapter&apos;s latency; monitor on the same line measures it.</source>
        <translation>watch не может отделить время ответа устройства от задержки адаптера; monitor на той же линии его измеряет.</translation>
    </message>
    <message>
        <source>No turnaround was measured at this address.</source>
        <translation>На этом адресе время ответа не измерено.</translation>
    </message>
    <message>
        <source>ms</source>
        <translation>мс</translation>
    </message>
    <message>
        <source>median %1 ms</source>
        <translation>медиана %1 мс</translation>
    </message>
    <message>
        <source>p99 %1 ms</source>
        <translation>p99 %1 мс</translation>
    </message>
    <message>
        <source>max %1 ms</source>
        <translation>максимум %1 мс</translation>
    </message>
    <message>
        <source>poll interval %1 ms</source>
        <translation>интервал опроса %1 мс</translation>
    </message>
    <message>
        <source>Median %1 ms, p99 %2 ms, maximum %3 ms.</source>
        <translation>Медиана %1 мс, p99 %2 мс, максимум %3 мс.</translation>
    </message>
    <message>
        <source>unasked answer</source>
        <translation>ответ без запроса</translation>
    </message>
    <message>
        <source>broadcast</source>
        <translation>широковещательный</translation>
    </message>
    <message>
        <source>en</source>
        <comment>the report&apos;s language code</comment>
        <translation>ru</translation>
    </message>
    <message>
        <source>Commissioning report</source>
        <translation>Протокол наладки</translation>
    </message>
    <message>
        <source>Commissioning report: the line overheard</source>
        <translation>Протокол наладки: прослушанная линия</translation>
    </message>
    <message>
        <source>Commissioning report: the device polled</source>
        <translation>Протокол наладки: опрос устройства</translation>
    </message>
    <message>
        <source>not recorded</source>
        <translation>не записано</translation>
    </message>
    <message>
        <source>not reported by the driver</source>
        <translation>драйвер не сообщает</translation>
    </message>
    <message>
        <source>%1 ms</source>
        <translation>%1 мс</translation>
    </message>
    <message>
        <source>Device</source>
        <translation>Устройство</translation>
    </message>
    <message>
        <source>Address</source>
        <translation>Адрес</translation>
    </message>
    <message>
        <source>Line</source>
        <translation>Линия</translation>
    </message>
    <message>
        <source>%1 Bd, parity %2, %3 stop bits</source>
        <translation>%1 бод, чётность: %2, стоп-битов: %3</translation>
    </message>
    <message>
        <source>Port</source>
        <translation>Порт</translation>
    </message>
    <message>
        <source>Adapter latency</source>
        <translation>Задержка адаптера</translation>
    </message>
    <message>
        <source>Program</source>
        <translation>Программа</translation>
    </message>
    <message>
        <source>Start</source>
        <translation>Начало</translation>
    </message>
    <message>
        <source>End</source>
        <translation>Конец</translation>
    </message>
    <message>
        <source>Made from</source>
        <translation>Составлен по</translation>
    </message>
    <message>
        <source>the run itself (no CSV file)</source>
        <translation>самому прогону (без файла CSV)</translation>
    </message>
    <message>
        <source>no jumps</source>
        <translation>скачков нет</translation>
    </message>
    <message>
        <source>%1 jumps</source>
        <translation>скачков: %1</translation>
    </message>
    <message>
        <source>%1 errors in %2 polls</source>
        <translation>ошибок: %1 на %2 опросов</translation>
    </message>
    <message>
        <source>turnaround p99 %1 ms</source>
        <translation>время ответа p99 %1 мс</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Исправно</translation>
    </message>
    <message>
        <source>Not sound</source>
        <translation>Неисправно</translation>
    </message>
    <message>
        <source>Counts</source>
        <translation>Счётчики</translation>
    </message>
    <message>
        <source>all exchanges</source>
        <translation>все обмены</translation>
    </message>
    <message>
        <source>CSV lines skipped</source>
        <translation>пропущено строк CSV</translation>
    </message>
    <message>
        <source>Lines of the CSV that could not be read:</source>
        <translation>Строки CSV, которые не удалось прочитать:</translation>
    </message>
    <message>
        <source>The run has no exchanges: nothing to draw.</source>
        <translation>В прогоне нет обменов: рисовать нечего.</translation>
    </message>
    <message>
        <source>cannot write the report %1: %2</source>
        <translation>не удалось записать протокол %1: %2</translation>
    </message>
    <message>
        <source>no folder %1</source>
        <translation>нет папки %1</translation>
    </message>
    <message>
        <source>the folder %1 is not writable</source>
        <translation>в папку %1 нельзя писать</translation>
    </message>
    <message>
        <source>it is a folder</source>
        <translation>это папка</translation>
    </message>
    <message>
        <source>none</source>
        <comment>parity</comment>
        <translation>нет</translation>
    </message>
    <message>
        <source>even</source>
        <comment>parity</comment>
        <translation>чётная</translation>
    </message>
    <message>
        <source>odd</source>
        <comment>parity</comment>
        <translation>нечётная</translation>
    </message>
    <message>
        <source>Find the bus&apos;s speed without sending, log every exchange to a file and leave the commissioning report beside it when Ctrl+C ends the run:</source>
        <translation>Найти скорость шины, ничего не посылая, писать каждый обмен в файл и оставить рядом протокол наладки, когда Ctrl+C завершит прогон:</translation>
    </message>
    <message>
        <source>an output failed: a file or stdout could not be written, or the MQTT broker refused the user name, password or certificate; watch and monitor go on to the end and their summary counts what was not written; report: the report could not be written</source>
        <translation>сбой вывода: не удалось записать файл или stdout, или MQTT-брокер отверг имя пользователя, пароль или сертификат; watch и monitor работают до конца, и их итог считает то, что не записано; report: не удалось записать протокол</translation>
    </message>
    <message>
        <source>%1: a pseudo-terminal that %2 reads too, which cannot be shared as a bus can; listen on the simulator&apos;s --listen end (zemra-practice --monitor)</source>
        <translation>%1: псевдотерминал, который читает и %2; его нельзя делить, как шину; слушайте слушающий конец симулятора --listen (zemra-practice --monitor)</translation>
    </message>
    <message>
        <source>%1: the port has gone: the pseudo-terminal was closed at its other end</source>
        <translation>%1: порт пропал: псевдотерминал закрыт на другом конце</translation>
    </message>
    <message>
        <source>Finds a device whose address and speed nobody knows: the factory setting (address 1, 9600 baud) first, then every address 1..247 at each speed of the device, %1 baud; the probe is the coordinates read. Prints &quot;found address=N baud=B model=M&quot; with the coordinates and stops at the first device. The model is told from the reference-mark read: a captured mark is ЗЕМРА-А&apos;s alone, a refusal ЗЕМРА-Б&apos;s; otherwise model=? and stderr shows the coordinates under each -m, to compare with the sensor&apos;s position; --all goes on and lists every device on the bus. -a and -b narrow the search. A device slower than the probe&apos;s wait is found all the same: every valid answer counts, whichever probe it arrives in, and the scan listens 0.6 s at the end of each speed. While stderr is a terminal, the progress shows there: speed, address, time spent and left. Ctrl+C stops it with what it tried, exit 130.</source>
        <translation>Ищет устройство, адрес и скорость которого неизвестны: сначала заводскую настройку (адрес 1, 9600 бод), затем каждый адрес 1..247 на каждой скорости устройства, %1 бод; пробный запрос — чтение координат. Выводит «found address=N baud=B model=M» с координатами и останавливается на первом найденном устройстве. Модель определяется по чтению состояния нуль-метки: захваченная метка бывает только у ЗЕМРА-А, отказ отвечать — только у ЗЕМРА-Б; иначе выводится model=?, а в stderr — координаты при каждом -m, чтобы сравнить их с положением датчика; с --all поиск продолжается и перечисляет все устройства на шине. -a и -b сужают поиск. Устройство, отвечающее медленнее, чем ждёт пробный запрос, всё равно будет найдено: засчитывается каждый правильный ответ, в каком бы запросе он ни пришёл, а в конце каждой скорости поиск слушает линию ещё 0,6 с. Пока stderr — терминал, там виден ход поиска: скорость, адрес, прошедшее и оставшееся время. Ctrl+C останавливает поиск с отчётом о том, что опробовано, код выхода 130.</translation>
    </message>
    <message>
        <source>N</source>
        <translation>N</translation>
    </message>
    <message>
        <source>B</source>
        <translation>B</translation>
    </message>
    <message>
        <source>P</source>
        <translation>P</translation>
    </message>
    <message>
        <source>M</source>
        <translation>M</translation>
    </message>
    <message>
        <source>MS</source>
        <translation>МС</translation>
    </message>
    <message>
        <source>half a second of silence before every probe, for a device that reads requests by their length and loses step when nobody else answers (many built on a common Modbus library); about 13 minutes for everything, less with -a and -b</source>
        <translation>полсекунды тишины перед каждым запросом — для устройства, которое читает запросы по их длине и сбивается, когда больше никто не отвечает (так устроены многие устройства на распространённой библиотеке Modbus); около 13 минут на всё, меньше с -a и -b</translation>
    </message>
    <message>
        <source>FILE</source>
        <translation>ФАЙЛ</translation>
    </message>
    <message>
        <source>K</source>
        <translation>K</translation>
    </message>
    <message>
        <source>URL</source>
        <translation>URL</translation>
    </message>
    <message>
        <source>ID</source>
        <translation>ID</translation>
    </message>
    <message>
        <source>NAME</source>
        <translation>ИМЯ</translation>
    </message>
    <message>
        <source>print one JSON object per device found instead of the key=value line</source>
        <translation>выводить по одному объекту JSON на каждое найденное устройство вместо строки key=value</translation>
    </message>
    <message>
        <source>the device answers the coordinates read but not the reference-mark read, which every ЗЕМРА-А answers: is it a ЗЕМРА-Б? Try -m B, or zemra-cli scan, which names the model</source>
        <translation>устройство отвечает на чтение координат, но не на чтение состояния нуль-метки, на которое отвечает любой ЗЕМРА-А: может быть, это ЗЕМРА-Б? Попробуйте -m B или zemra-cli scan, который называет модель</translation>
    </message>
    <message>
        <source>-b/--baud: &apos;%1&apos; is not a speed of the device; the speeds are %2, or auto to find the bus&apos;s speed by listening</source>
        <translation>-b/--baud: «%1» — не скорость устройства; скорости: %2, или auto, чтобы найти скорость шины прослушиванием</translation>
    </message>
    <message>
        <source>the port&apos;s name is empty; give the serial port (for example /dev/ttyUSB0)</source>
        <translation>имя порта пустое; укажите последовательный порт (например, /dev/ttyUSB0)</translation>
    </message>
    <message>
        <source>%1: no such device in %2; taking %3</source>
        <translation>%1: такого устройства в %2 нет; беру %3</translation>
    </message>
    <message>
        <source>%1 is taken as %2; for the file here give ./%1</source>
        <translation>%1 понимается как %2; для файла в текущем каталоге укажите ./%1</translation>
    </message>
    <message>
        <source>a regular file</source>
        <translation>это обычный файл</translation>
    </message>
    <message>
        <source>a folder</source>
        <translation>это каталог</translation>
    </message>
    <message>
        <source>a device that is no terminal</source>
        <translation>это устройство, но не терминал</translation>
    </message>
    <message>
        <source>neither a file nor a device</source>
        <translation>это ни файл, ни устройство</translation>
    </message>
    <message>
        <source>%1 is not a serial port: %2; serial ports are named like /dev/ttyUSB0</source>
        <translation>%1 — не последовательный порт: %2; последовательные порты называются вроде /dev/ttyUSB0</translation>
    </message>
    <message>
        <source>address %1: the model could not be told (its reference mark is not captured); compare with the sensor&apos;s position: -m A gives %2, -m B gives %3</source>
        <translation>адрес %1: модель определить не удалось (нуль-метка не захвачена); сравните с положением датчика: при -m A получается %2, при -m B — %3</translation>
    </message>
    <message>
        <source>address %1 is a %2, not a %3 as -m says</source>
        <translation>по адресу %1 — %2, а не %3, как указано в -m</translation>
    </message>
    <message>
        <source>check the wiring and the parity and stop bits; narrow -a and -b to repeat the search sooner</source>
        <translation>проверьте проводку, контроль чётности и стоп-биты; сузьте -a и -b, чтобы повторить поиск быстрее</translation>
    </message>
    <message>
        <source>%1 s</source>
        <translation>%1 с</translation>
    </message>
    <message>
        <source>%1 min</source>
        <translation>%1 мин</translation>
    </message>
    <message>
        <source>a device that reads requests by their length (many built on a common Modbus library) loses step when nobody else answers: try --thorough, about %1 for the same search; narrow it with -a and -b where you can</source>
        <translation>устройство, которое читает запросы по их длине (так устроены многие устройства на распространённой библиотеке Modbus), сбивается, когда больше никто не отвечает: попробуйте --thorough, около %1 на тот же поиск; по возможности сузьте его с помощью -a и -b</translation>
    </message>
    <message>
        <source>%1 (%2 frames)</source>
        <translation>%1 (кадров: %2)</translation>
    </message>
    <message>
        <source>--baud auto: stopped before any setting was heard</source>
        <translation>--baud auto: остановлено до того, как была прослушана хоть одна настройка</translation>
    </message>
    <message>
        <source>--baud auto: stopped; tried %1</source>
        <translation>--baud auto: остановлено; испробовано: %1</translation>
    </message>
    <message>
        <source>--baud auto: the port refuses %1; skipped, here and wherever else it refuses this framing</source>
        <translation>--baud auto: порт не принимает %1; пропущено, здесь и везде, где порт не принимает этот формат кадра</translation>
    </message>
    <message>
        <source>--baud auto: parity was not told apart (the port refused the other parities or heard them intact too); where nothing tells, no parity, the device&apos;s factory framing, is preferred</source>
        <translation>--baud auto: контроль чётности не различен (порт не принял другие варианты чётности или и при них слышал кадры без искажений); когда ничто не решает, выбирается формат без чётности, заводской для устройства</translation>
    </message>
    <message>
        <source>the port could not be used: missing, permission denied (join the dialout group), busy, gone, or it refuses the speed, parity or stop bits; scan skips a speed the port refuses, and ends so only when it found nothing</source>
        <translation>порт не удалось использовать: его нет, доступ запрещён (вступите в группу dialout), он занят, пропал или не принимает скорость, чётность или стоповые биты; scan пропускает скорость, которую порт не принимает, и завершается так, только если ничего не нашёл</translation>
    </message>
    <message>
        <source>the device answers the coordinates read but not the reference-mark read, which every ЗЕМРА-А answers: is it a ЗЕМРА-Б? Try -m B, which gives %1, or zemra-cli scan, which names the model</source>
        <translation>устройство отвечает на чтение координат, но не на чтение состояния нуль-метки, на которое отвечает любой ЗЕМРА-А: может быть, это ЗЕМРА-Б? Попробуйте -m B, при котором получается %1, или zemra-cli scan, который называет модель</translation>
    </message>
    <message>
        <source>the device reports a captured reference mark, which only a ЗЕМРА-А has: the coordinates read in the ЗЕМРА-Б order are wrong; try -m A, which gives %1</source>
        <translation>устройство сообщает о захваченной нуль-метке, которая бывает только у ЗЕМРА-А: координаты, прочитанные в порядке регистров ЗЕМРА-Б, неверны; попробуйте -m A, при котором получается %1</translation>
    </message>
    <message>
        <source>the model could not be checked: the device answers the reference-mark read as a ЗЕМРА-А does (the mark not captured), and a ЗЕМРА-Б may too; compare with the sensor&apos;s position: -m A gives %1, -m B gives %2</source>
        <translation>модель проверить не удалось: устройство отвечает на чтение состояния нуль-метки, как ЗЕМРА-А (нуль-метка не захвачена), а ЗЕМРА-Б может отвечать так же; сравните с положением датчика: при -m A получается %1, при -m B — %2</translation>
    </message>
    <message>
        <source>the model could not be checked (the reference-mark read: %1); compare with the sensor&apos;s position: -m A gives %2, -m B gives %3</source>
        <translation>модель проверить не удалось (чтение состояния нуль-метки: %1); сравните с положением датчика: при -m A получается %2, при -m B — %3</translation>
    </message>
    <message>
        <source>Reads the coordinates once, and the reference-mark state of a ЗЕМРА-А, and prints them as absolute=V relative=V ref=V captured=yes|no, or as one JSON object with --json. The reference-mark read, made under -m B too, checks the model: an answer that the model of -m never gives, or under -m B one that cannot tell, is said on stderr with the coordinates under the other -m.</source>
        <translation>Читает координаты один раз, а у ЗЕМРА-А ещё и состояние захвата нуль-метки, и выводит их как absolute=V relative=V ref=V captured=yes|no или, с --json, одним объектом JSON. Чтение состояния нуль-метки, которое делается и при -m B, проверяет модель: ответ, какого модель из -m никогда не даёт, а при -m B — ответ, по которому модель не определить, сообщается в stderr вместе с координатами при другом -m.</translation>
    </message>
    <message>
        <source>Polls as the window&apos;s work mode does, one CSV line per answer, each flushed at once, until Ctrl+C or --count; then a summary of packets and errors (and of the stray bytes ignored around answers, where there were any) on stderr. CSV columns: time (ISO 8601 UTC, milliseconds), address (when -a names several), absolute, relative, ref, captured, status. A coordinates answer fills absolute, relative and ref; a reference-mark answer (ЗЕМРА-А) fills captured; status is ok, no answer, bad CRC, other address, exception N or wrong length. The model is checked as read does, and said once per device; under -m B by one reference-mark read after the first answer, which is no poll and no line of the CSV.</source>
        <translation>Опрашивает устройство, как окно в режиме «Работа»: одна строка CSV на каждый ответ, сразу же записанная, до Ctrl+C или до --count; затем итог по пакетам и ошибкам (и по посторонним байтам, пропущенным рядом с ответами, если они были) в stderr. Столбцы CSV: time (ISO 8601 UTC, миллисекунды), address (если -a задаёт несколько адресов), absolute (абсолютная координата), relative (относительная), ref (последняя нуль-метка), captured (нуль-метка захвачена), status. Ответ с координатами заполняет absolute, relative и ref; ответ о нуль-метке (ЗЕМРА-А) заполняет captured; status — ok, no answer (нет ответа), bad CRC (ошибка CRC), other address (чужой адрес), exception N (исключение N) или wrong length (неверная длина). Модель проверяется, как в read, и об этом сообщается один раз для каждого устройства; при -m B — одним чтением состояния нуль-метки после первого ответа, которое не считается опросом и не попадает в CSV.</translation>
    </message>
    <message>
        <source>, %1 stray bytes ignored</source>
        <translation>, посторонних байтов пропущено: %1</translation>
    </message>
    <message>
        <source>the CSV</source>
        <translation>CSV</translation>
    </message>
    <message>
        <source>the port</source>
        <translation>порт</translation>
    </message>
    <message>
        <source>%1 %2 and %3 %4 are the same file; give each its own</source>
        <translation>%1 %2 и %3 %4 — один и тот же файл; дайте каждому свой</translation>
    </message>
    <message>
        <source>%1: cannot write %2: %3</source>
        <translation>%1: нельзя записать %2: %3</translation>
    </message>
    <message>
        <source>it is a link that someone else made in %1, a folder that everyone may write; it is not followed</source>
        <translation>это ссылка, которую создал другой пользователь в %1, папке, открытой для записи всем; по ней не переходят</translation>
    </message>
    <message>
        <source>it is a device; only a regular file is replaced</source>
        <translation>это устройство; заменяется только обычный файл</translation>
    </message>
    <message>
        <source>it is a FIFO; only a regular file is replaced</source>
        <translation>это FIFO; заменяется только обычный файл</translation>
    </message>
    <message>
        <source>it is a socket; only a regular file is replaced</source>
        <translation>это сокет; заменяется только обычный файл</translation>
    </message>
    <message>
        <source>it is a disk; a CSV goes to a file, a terminal or a pipe</source>
        <translation>это диск; CSV пишется в файл, терминал или канал</translation>
    </message>
    <message>
        <source>the address &apos;%1&apos; of a broadcast is not 0</source>
        <translation>адрес &apos;%1&apos; широковещательного запроса не 0</translation>
    </message>
    <message>
        <source>the address &apos;%1&apos; is not 1 to %2</source>
        <translation>адрес &apos;%1&apos; не от 1 до %2</translation>
    </message>
    <message>
        <source>the exception code %1 is not 1 to 255</source>
        <translation>код исключения %1 не от 1 до 255</translation>
    </message>
    <message>
        <source>the answering address %1 is not 0 to 255</source>
        <translation>адрес ответившего %1 не от 0 до 255</translation>
    </message>
    <message>
        <source>the time &apos;%1&apos; is no day and time of the calendar from 1970 on</source>
        <translation>время &apos;%1&apos; не является датой и временем календаря с 1970 года</translation>
    </message>
    <message>
        <source>the function &apos;%1&apos; is not two hex digits</source>
        <translation>функция &apos;%1&apos; не две шестнадцатеричные цифры</translation>
    </message>
    <message>
        <source>the request &apos;%1&apos; is none of ours</source>
        <translation>запрос &apos;%1&apos; нам неизвестен</translation>
    </message>
    <message>
        <source>the turnaround &apos;%1&apos; is not 0 to %2 milliseconds</source>
        <translation>время ответа &apos;%1&apos; не от 0 до %2 миллисекунд</translation>
    </message>
    <message>
        <source>%1:1: not a CSV of zemra-cli watch or monitor (its first line is longer than %2 bytes)</source>
        <translation>%1:1: это не CSV команд watch или monitor программы zemra-cli (его первая строка длиннее %2 байт)</translation>
    </message>
    <message>
        <source>the line is longer than %1 bytes</source>
        <translation>строка длиннее %1 байт</translation>
    </message>
    <message>
        <source>%1 min %2 s</source>
        <translation>%1 мин %2 с</translation>
    </message>
    <message>
        <source>%1 h %2 min</source>
        <translation>%1 ч %2 мин</translation>
    </message>
    <message>
        <source>no polling for %1, from %2 to %3: the program was restarted</source>
        <translation>без опроса %1, с %2 до %3: программа перезапускалась</translation>
    </message>
    <message>
        <source>no polling for %1, from %2 to %3</source>
        <translation>без опроса %1, с %2 до %3</translation>
    </message>
    <message>
        <source>Runs</source>
        <translation>Запуски</translation>
    </message>
    <message>
        <source>start</source>
        <translation>начало</translation>
    </message>
    <message>
        <source>end</source>
        <translation>конец</translation>
    </message>
    <message>
        <source>exchanges</source>
        <translation>обменов</translation>
    </message>
    <message>
        <source>line</source>
        <translation>линия</translation>
    </message>
    <message>
        <source>poll interval</source>
        <translation>интервал опроса</translation>
    </message>
    <message>
        <source>before it</source>
        <translation>перед ним</translation>
    </message>
    <message>
        <source>%1 without polling</source>
        <translation>%1 без опроса</translation>
    </message>
    <message>
        <source>1 outage, %1 without polling</source>
        <translation>1 перерыв в опросе, %1 без опроса</translation>
    </message>
    <message>
        <source>%1 outages, %2 without polling</source>
        <translation>перерывов в опросе: %1, %2 без опроса</translation>
    </message>
    <message>
        <source>Sound when: errors at most %1 % of the polls; no change of more than %2 counts between two readings; turnaround p99 at most %3 % of the poll interval; no outage (no exchange for %4 poll intervals and at least %5 s, or a restart of the program).</source>
        <translation>Исправно, если ошибок не больше %1 % опросов, нет изменения больше %2 дискрет между двумя отсчётами, время ответа p99 не больше %3 % интервала опроса и нет перерывов в опросе (ни одного обмена за %4 интервалов опроса и не меньше %5 с, или перезапуск программы).</translation>
    </message>
    <message>
        <source>--mqtt-id: the name is not valid UTF-8, which MQTT topics are</source>
        <translation>--mqtt-id: имя — не корректный UTF-8, а топики MQTT записываются в нём</translation>
    </message>
    <message>
        <source>--mqtt-id: the name takes %1 bytes of UTF-8, and MQTT topics of at most %2 bytes leave room for %3</source>
        <translation>--mqtt-id: имя занимает %1 байт в UTF-8, а топики MQTT длиной не более %2 байт оставляют для него %3</translation>
    </message>
    <message>
        <source>add the rows to an existing --csv FILE of the same command and layout, in its columns (the header only into an empty one; a last row cut off is taken off first)</source>
        <translation>добавлять строки в существующий файл --csv FILE той же команды и того же вида, в его столбцы (заголовок — только в пустой; обрезанная последняя строка сначала убирается)</translation>
    </message>
    <message>
        <source>watch of one address</source>
        <translation>watch для одного адреса</translation>
    </message>
    <message>
        <source>watch of several addresses</source>
        <translation>watch для нескольких адресов</translation>
    </message>
    <message>
        <source>monitor</source>
        <translation>monitor</translation>
    </message>
    <message>
        <source>--append: %1 is no CSV of zemra-cli watch or monitor (%2); give another file, or --force to replace it</source>
        <translation>--append: %1 — не CSV команд watch или monitor zemra-cli (%2); укажите другой файл или --force, чтобы заменить его</translation>
    </message>
    <message>
        <source>--append: cannot read %1: %2</source>
        <translation>--append: не удаётся прочитать %1: %2</translation>
    </message>
    <message>
        <source>it holds binary data</source>
        <translation>в нём двоичные данные</translation>
    </message>
    <message>
        <source>its first line is &apos;%1&apos;</source>
        <translation>его первая строка — «%1»</translation>
    </message>
    <message>
        <source>--append: %1 holds the rows of %2, and this run writes those of %3; give another file</source>
        <translation>--append: в %1 строки %2, а этот запуск пишет строки %3; укажите другой файл</translation>
    </message>
    <message>
        <source>its last %1 bytes hold no line end</source>
        <translation>в его последних %1 байтах нет конца строки</translation>
    </message>
    <message>
        <source>%1: %2 rows not written from %3 to %4, the disk without room until the end</source>
        <translation>%1: %2 строк не записано с %3 по %4, места на диске не было до конца</translation>
    </message>
    <message>
        <source>%1: %2 rows not written from %3 to %4, while the disk had no room</source>
        <translation>%1: %2 строк не записано с %3 по %4, пока на диске не было места</translation>
    </message>
    <message>
        <source>%1: cannot write: %2; the rows are counted as lost until there is room (tried every %3 s)</source>
        <translation>%1: не удаётся записать: %2; строки считаются потерянными, пока не появится место (попытка каждые %3 с)</translation>
    </message>
    <message>
        <source>%1: writing again; %2 rows from %3 to %4 were not written</source>
        <translation>%1: запись возобновлена; %2 строк с %3 по %4 не записано</translation>
    </message>
    <message>
        <source>%1: its header was cut off (%2 bytes without a line end); it was written again before the new rows</source>
        <translation>%1: его заголовок был обрезан (%2 байт без конца строки); он записан заново перед новыми строками</translation>
    </message>
    <message>
        <source>%1: its last row was cut off (%2 bytes without a line end); it was taken off before the new rows</source>
        <translation>%1: его последняя строка была обрезана (%2 байт без конца строки); она убрана перед новыми строками</translation>
    </message>
    <message>
        <source>%1 to %2: %3</source>
        <translation>с %1 по %2: %3</translation>
    </message>
    <message>
        <source>Rows not written to the CSV while its disk had no room (they are counted above): %1.</source>
        <translation>Строки, не записанные в CSV, пока на его диске не было места (они учтены выше): %1.</translation>
    </message>
    <message>
        <source>, %1 late bytes dropped</source>
        <translation>, опоздавших байтов отброшено: %1</translation>
    </message>
    <message>
        <source>it is a socket; a CSV goes to a file, a terminal or a pipe</source>
        <translation>это сокет; CSV пишется в файл, терминал или канал</translation>
    </message>
    <message>
        <source>--turnaround: &apos;%1&apos;; give milliseconds, %2..%3</source>
        <translation>--turnaround: «%1»; укажите миллисекунды, %2..%3</translation>
    </message>
    <message>
        <source>unknown register kind &quot;%1&quot;: holding, input, coil or discrete</source>
        <translation>неизвестный вид регистров «%1»: holding, input, coil или discrete</translation>
    </message>
    <message>
        <source>%1 is outside 0..65535</source>
        <translation>%1 вне 0..65535</translation>
    </message>
    <message>
        <source>unknown type &quot;%1&quot;</source>
        <translation>неизвестный тип «%1»</translation>
    </message>
    <message>
        <source>a coil or a discrete input is one bit: type BOOL</source>
        <translation>катушка или дискретный вход — это один бит: тип BOOL</translation>
    </message>
    <message>
        <source>BOOL is for a coil or a discrete input; a bit of a register is type BIT</source>
        <translation>BOOL — для катушки или дискретного входа; бит регистра — тип BIT</translation>
    </message>
    <message>
        <source>%1 has no byte order</source>
        <translation>у %1 нет порядка байтов</translation>
    </message>
    <message>
        <source>byte order &quot;%1&quot; does not fit %2: one of %3</source>
        <translation>порядок байтов «%1» не подходит для %2: один из %3</translation>
    </message>
    <message>
        <source>bit %1 is outside 0..15</source>
        <translation>бит %1 вне 0..15</translation>
    </message>
    <message>
        <source>bit is for type BIT</source>
        <translation>bit — только для типа BIT</translation>
    </message>
    <message>
        <source>expected a bit (3) or a range of bits (&quot;4-7&quot;)</source>
        <translation>ожидается бит (3) или диапазон битов (&quot;4-7&quot;)</translation>
    </message>
    <message>
        <source>the range of bits begins with its lowest bit</source>
        <translation>диапазон битов начинается с младшего бита</translation>
    </message>
    <message>
        <source>length is for type STRING</source>
        <translation>length — только для типа STRING</translation>
    </message>
    <message>
        <source>%1 registers: a string has 1 to 125</source>
        <translation>%1 регистров: у строки от 1 до 125</translation>
    </message>
    <message>
        <source>%1 has no %2</source>
        <translation>у %1 нет %2</translation>
    </message>
    <message>
        <source>the value runs past register 65535</source>
        <translation>значение выходит за регистр 65535</translation>
    </message>
    <message>
        <source>empty</source>
        <translation>пусто</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is named at line %2 already</source>
        <translation>имя «%1» уже дано в строке %2</translation>
    </message>
    <message>
        <source>&quot;%1&quot; overlaps &quot;%2&quot; of line %3</source>
        <translation>«%1» перекрывает «%2» из строки %3</translation>
    </message>
    <message>
        <source>expected an array of tables, [[fields]]</source>
        <translation>ожидается массив таблиц, [[fields]]</translation>
    </message>
    <message>
        <source>%1: the profile cannot be read: %2</source>
        <translation>%1: профиль не читается: %2</translation>
    </message>
    <message>
        <source>true or false</source>
        <translation>true или false</translation>
    </message>
    <message>
        <source>an integer</source>
        <translation>целое число</translation>
    </message>
    <message>
        <source>a number with a fraction</source>
        <translation>дробное число</translation>
    </message>
    <message>
        <source>a string</source>
        <translation>строка</translation>
    </message>
    <message>
        <source>an array</source>
        <translation>массив</translation>
    </message>
    <message>
        <source>a table</source>
        <translation>таблица</translation>
    </message>
    <message>
        <source>a date or a time</source>
        <translation>дата или время</translation>
    </message>
    <message>
        <source>expected %1, found %2</source>
        <translation>ожидается %1, а указано: %2</translation>
    </message>
    <message>
        <source>a number</source>
        <translation>число</translation>
    </message>
    <message>
        <source>missing</source>
        <translation>не указано</translation>
    </message>
    <message>
        <source>unknown field</source>
        <translation>неизвестное поле</translation>
    </message>
    <message>
        <source>--latency: &apos;%1&apos;; give milliseconds, %2..%3</source>
        <translation>--latency: «%1»; укажите миллисекунды, %2..%3</translation>
    </message>
    <message>
        <source>ADDRESS=PROFILE</source>
        <translation>АДРЕС=ПРОФИЛЬ</translation>
    </message>
    <message>
        <source>name the values of the device at ADDRESS (1..247) by the profile file PROFILE (TOML; the shipped ones are in /usr/share/zemra-modbus/profiles): what its reads bring back and its confirmed writes put, as name=value unit with each exchange; once per device, repeatable</source>
        <translation>называть значения устройства с адресом АДРЕС (1..247) по файлу профиля ПРОФИЛЬ (TOML; поставляемые лежат в /usr/share/zemra-modbus/profiles): что приносят его чтения и что записывают подтверждённые им записи, в виде имя=значение единица при каждом обмене; по одному на устройство, можно повторять</translation>
    </message>
    <message>
        <source>--device: &apos;%1&apos; is not ADDRESS=PROFILE with an address of %2..%3</source>
        <translation>--device: «%1» — не АДРЕС=ПРОФИЛЬ с адресом %2..%3</translation>
    </message>
    <message>
        <source>--device: give the profile file after %1=</source>
        <translation>--device: укажите файл профиля после %1=</translation>
    </message>
    <message>
        <source>--device: address %1 has a profile already, %2</source>
        <translation>--device: у адреса %1 уже есть профиль, %2</translation>
    </message>
    <message>
        <source>usage: unknown command or option, or a value that is not allowed; report: the CSV is not one of watch or monitor, or mostly unreadable; monitor: a --device profile that cannot be read or holds a mistake</source>
        <translation>ошибка вызова: неизвестная команда или параметр либо недопустимое значение; report: CSV не от watch или monitor либо почти весь нечитаем; monitor: профиль --device не читается или содержит ошибку</translation>
    </message>
</context>
</TS>
