Window Main 128, 96
  Control Surface1 As SpriteSurface 0, 0, 128, 96
End Window
Dim gi As Integer = -95
Dim gd As Double
Dim gb As Boolean
Dim gs As String
Dim gp As Picture
Dim gsp As Sprite
Dim ga(5) As Integer
Dim gsa(3) As Sprite
Const Limit = 9
Function Twice(n As Integer) As Integer
  Return n * 2
End Function
Function Make(w As Integer) As Picture
  Dim p As Picture = New Picture(1 + w Mod 20, 3)
  Return p
End Function
Sub Touch(s As Sprite)
  If Not s Is Nothing Then s.X = s.X + 1
End Sub
Sub Main_Open()
  Do
    If Not Surface1.KeyTest(Key.Left) Then gi = gi + 1 Else gs = ""
  Loop While (False And gsp Is Nothing)
  gsp.Group = Limit
  Surface1.Scroll 1, 0
End Sub
Sub Surface1_Collision(s1 As Sprite, s2 As Sprite)
  Touch gsa(3)
  Print Str(Len("t3"))
  If Surface1.KeyTest(Key.Left) Then
    gsa(&h1F) = gsp
  ElseIf (Not 44815 < gi And gsp Is Nothing) Then
    gsa(Twice((54041 * gi))) = gsp
  Else
    gsp.Close
  End If
  Select Case (gi * (Floor(gd) \ (23740 + gi)))
    Case 0, 1
      gsp.Group = ga(Limit)
    Case 2 To 5
      gi = gi
    Case Else
      Select Case Twice(ga((gi * gi)))
        Case 0, 1
          gsa(gi) = gsp
        Case 2 To 5
          gd = Rnd()
        Case Else
      End Select
  End Select
End Sub
Sub Surface1_PaintTile(g As Graphics, xpos As Integer, ypos As Integer)
  gd = gd
End Sub
Function Summary() As String
  Return gs & Str(gi)
End Function
