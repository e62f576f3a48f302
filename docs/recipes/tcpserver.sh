# tcpserver puts the caller's socket on descriptors 0 and 1 (so does inetd, for a "nowait" line):
tcpserver 127.0.0.1 2323 /srv/bbs/inetd-door.sh
