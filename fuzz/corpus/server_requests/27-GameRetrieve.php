POST
/System/Blockbout/GameRetrieve.php
application/x-www-form-urlencoded
SystemName=Blockbout&DeviceID=dev.Member&GameMode=2&OpponentDatabaseID=0&Advantage=0&Level=3&Wins=1&Losses=0