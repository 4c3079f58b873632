<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ru_RU">
<context>
    <name>zemra_sim</name>
    <message>
        <source>no real-time scheduling for --pace (%1); load may stretch the line&apos;s timing</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Try &apos;zemra-sim --help&apos;.
</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1: the line was closed</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a 32-bit value</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>N, N@K, P% or a rate 0.0 to 1.0</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 to 247</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>50 to 4000000</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>none, even or odd</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 or 2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A or B, also А or Б</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>counts per second</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 to 32</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0 to 4294967295 counts</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>0 to 60000 ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 to 255 ms</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 to 255</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 to 4096</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>1 to 65536</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>a number</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>option &apos;%1&apos; requires an argument</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>option requires an argument -- &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>option &apos;%1&apos; is ambiguous; possibilities: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>unrecognized option &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>option &apos;%1&apos; doesn&apos;t allow an argument</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>invalid option -- &apos;%1&apos;</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>bad value for %1: &apos;%2&apos; (%3)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>more than one port given: %1 and %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>no serial port given</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--bits is the sensor width of model B (ЗЕМРА-Б)</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>--fixed and a --speed other than 0 contradict each other</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Usage: zemra-sim [options] PORT

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Plays one ZEMRA position-sensor interface device as a Modbus RTU slave on the serial
device PORT (a real port or a pseudo-terminal), 8 data bits, no flow control.

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>A value follows its option as -a 5, -a5, --address 5 or --address=5; a long option may be
shortened while it stays unambiguous. &quot;--&quot; ends the options (for a PORT beginning with -).

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>  -h, --help           print this text and exit
      --version        print the version and exit

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Line:
  -a, --address N      device address, 1..247 (1)
  -b, --baud N         speed in baud (9600); 28800 and 76800 are set through termios2
  -p, --parity P       none, even or odd (none)
  -s, --stop-bits N    1 or 2 (2)
  -m, --model M        A or B, also А or Б (A): register order and settings of ЗЕМРА-А/Б
  --pace               keep the line&apos;s timing, which a pseudo-terminal lacks: a request
                       counts as received only when its last byte would have arrived at the
                       baud rate and framing (start bit, 8 data bits, parity, stop bits), and
                       the answer goes out byte by byte at that rate
  --turnaround MS      the device starts its answer MS ms after the request&apos;s last byte (0)
  --adapter-latency MS the master&apos;s end is a USB adapter whose latency timer fires every
                       MS ms (1..255; FTDI&apos;s default is 16): what has arrived toward the
                       master is handed over only then, or when 62 bytes are waiting.
                       Implies --pace
  --echo               the master&apos;s end echoes: every request that reaches this device
                       comes back to the master, as it crossed the line, ahead of the answer

</source>
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Faults (WHEN: N = the first N requests, N@K = N requests from request K on,
P% or 0.P = each request with that probability; options may repeat):
  --no-answer WHEN     no answer (the request is still carried out)
  --bad-crc WHEN       the CRC&apos;s last byte inverted
  --other-address WHEN
                       a valid answer from the next address (after 247: 1)
  --exception WHEN     exception answer instead, not carried out; --exception-code C (04)
  --split WHEN         answer in two writes; --split-gap MS between them (50)
  --delay WHEN         answer after --delay-ms MS (300)
  --garbage WHEN       random bytes before the answer, --garbage-bytes N of them (4)
  --burst WHEN         random bytes instead of the answer, --burst-bytes N of them (300)
  --seed S             seed for rates and random bytes (default: from the clock, printed)
Requests are numbered from 1 as they reach this device&apos;s address. Faults combine; no
answer and a burst replace the answer.

</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>Output (stdout, one line per event, flushed at once):
  ready port=P model=A|B address=N baud=N parity=none|even|odd stop-bits=N seed=S
                       the device listens
  req n=N slave=S fn=HH [addr=A qty=Q] t=T -&gt; [fault KIND [k=v]... | ]RESULT
                       a request and what became of it. T: when its first byte arrived, in
                       seconds since start (to the microsecond). RESULT: answer abs=V rel=V ref=V
                       (fn 03), answer coil=0|1 (fn 01), answer arm (search armed), answer
                       settings (a settings line follows) or exception HH. KIND: no-answer,
                       burst bytes=N, exception code=HH, other-address slave=S, bad-crc,
                       garbage bytes=N, split gap=MS or delay ms=MS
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
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>%1 is not a terminal: give a serial port or a pseudo-terminal</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot set up the line: %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot set %1 baud on %2: %3</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot set up the receiver</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot take address %1</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>cannot set %1 baud: %2</source>
        <translation type="unfinished"></translation>
    </message>
</context>
</TS>
