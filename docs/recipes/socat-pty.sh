# socat starts the door on a pty of its own, the caller's bytes passed through as they are (no
# telnet on this line: a bare telnet client stays in line mode, sends at Enter only, and echoes
# each key itself beside the door's echo):
socat TCP-LISTEN:2323,bind=127.0.0.1,reuseaddr,fork EXEC:/srv/bbs/quenlow/stdio-door.sh,pty,setsid,ctty
