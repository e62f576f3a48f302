# tcpserver puts the caller's socket on descriptors 0 and 1 (so does inetd, for a "nowait" line;
# no telnet on this line: a bare telnet client stays in line mode, sends at Enter only, and
# echoes each key itself beside the door's echo):
tcpserver 127.0.0.1 2323 /srv/bbs/quenlow/inetd-door.sh
