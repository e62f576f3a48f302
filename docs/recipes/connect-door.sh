#!/bin/sh
# The door command of a host that listens on a loopback port for its door: the port is the
# first argument (ENiGMA fills {srvPort} in a door's arguments only, never in its environment).
cd /srv/bbs/node1 || exit 1
export DOOR_COM1="connect:127.0.0.1:$1,raw" DOOR_DRIVE_D=/srv/bbs SFPATH='D:\NODE1' \
  DOOR_LOG=/srv/bbs/quenlow.log
exec /usr/local/bin/quenlow /srv/bbs/node1/quenlow.cfg
