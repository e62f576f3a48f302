# socat hands the door a socket pair of plain bytes as descriptor 3, as a socket door host does
# (no telnet on this line: a bare telnet client stays in line mode, sends at Enter only, and
# echoes each key itself beside the door's echo):
socat TCP-LISTEN:2323,bind=127.0.0.1,reuseaddr,fork EXEC:/srv/bbs/quenlow/socket-door.sh,fdin=3,fdout=3
